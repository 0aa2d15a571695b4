// The CPU an idle `corvane run` (the server, on a private Xvfb display, no client)
// takes while a 4K screenshot (3840x2160) lies on its clipboard, put there by
// another program (xclip): read from /proc over 10 seconds once the instance has
// read the image. Printed beside the same instance with a short text on its
// clipboard, measured in the same run.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "corvane/testing/xclip.hpp"
#include "desktop_screenshot.hpp"
#include "guarded_main.hpp"
#include "harness/rig.hpp"

namespace corvane::e2e {
namespace {

constexpr auto kWindow = std::chrono::seconds(10);

// The user and system CPU time of process `pid`, in clock ticks.
long long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command (which may hold blanks) start after the last ')'.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// The share of one core that `pid` used over kWindow, in percent.
double cpu_percent(pid_t pid) {
  const long long before = cpu_ticks(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWindow);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long long used = cpu_ticks(pid) - before;
  return 100.0 * static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
}

int run() {
  if (auto why = program_missing()) {
    std::fprintf(stderr, "clipboard_idle: %s\n", why->c_str());
    return 1;
  }
  Rig rig(RigOptions{.env = {{"CORVANE_LOG", "info,corvane::clip=debug"}}});
  rig.start_server();
  const pid_t pid = rig.server.pid();

  std::size_t from = rig.server_lines();
  double text_cpu = 0;
  {
    testing::XclipCopy copy(rig.display_a->name(), "UTF8_STRING", "a short text", rig.root.path());
    rig.expect_server("sharing local text #", Rig::kWait, from);
    text_cpu = cpu_percent(pid);
  }
  std::printf("baseline, idle instance with a short text on its clipboard: %.3f%% of a core\n", text_cpu);

  const auto png = encode_png(bench::desktop_screenshot());
  from = rig.server_lines();
  testing::XclipCopy copy(rig.display_a->name(), "image/png", std::string(png->begin(), png->end()), rig.root.path());
  rig.expect_server("sharing local image #", std::chrono::seconds(30), from);
  const double image_cpu = cpu_percent(pid);
  std::printf("idle instance with a 4K screenshot (%zu bytes of PNG) on its clipboard: %.3f%% of a core\n", png->size(),
              image_cpu);
  std::printf("goal < 1%% of a core: %s\n", image_cpu < 1.0 ? "met" : "NOT met");
  return 0;
}

}  // namespace
}  // namespace corvane::e2e

int main() { return corvane::bench::guarded_main("clipboard_idle", corvane::e2e::run); }
