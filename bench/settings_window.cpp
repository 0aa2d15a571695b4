// The settings program's window under Xvfb (this Release build): the time from start
// to its first frame (goal under 300 ms) beside the start and end of `corvane
// --version` in the same run; the frames it draws per minute while idle (goal about
// 20: one every 3 seconds) and the CPU it takes meanwhile, with the status checks it
// runs (goal under 1% of a core); the font atlas alone, at 1 and 2 pixels per point; and
// the memory of a window whose log holds 300 received files with Chinese names beside
// one whose log holds the same lines in Latin letters.
#include <sys/inotify.h>
#include <unistd.h>

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xvfb.hpp"
#include "guarded_main.hpp"
#include "gui/fonts.hpp"
#include "harness/support.hpp"

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

e2e::ProcessOptions settings_options(const corvane::testing::Xvfb& x, const fs::path& home, const fs::path& widgets) {
  // No automatic update check: the measured window stays on this machine.
  fs::create_directories(home / "config" / "corvane");
  e2e::write_file(home / "config" / "corvane" / "settings-app.toml", "check_automatically = false\n");
  e2e::ProcessOptions o;
  o.argv = {CORVANE_SETTINGS_EXE};
  o.env = {{"DISPLAY", x.name()},
           {"HOME", home.string()},
           {"XDG_CONFIG_HOME", (home / "config").string()},
           {"XDG_DATA_HOME", (home / "data").string()},
           {"CORVANE_SETTINGS_WIDGETS", widgets.string()}};
  return o;
}

// Milliseconds from the start of the program until its first frame is published.
double first_frame_ms(const corvane::testing::Xvfb& x, const fs::path& dir) {
  const fs::path widgets = dir / "widgets.txt";
  fs::remove(widgets);
  const auto t0 = Clock::now();
  e2e::Process p = e2e::Process::start(settings_options(x, dir / "home", widgets));
  while (!fs::exists(widgets)) {
    if (ms_since(t0) > 20000 || !p.running()) throw std::runtime_error("corvane-settings drew no frame");
    std::this_thread::sleep_for(200us);
  }
  const double ms = ms_since(t0);
  p.kill();
  return ms;
}

double version_ms(const fs::path& dir) {
  e2e::ProcessOptions o;
  o.argv = {CORVANE_EXE, "--version"};
  const auto t0 = Clock::now();
  const e2e::RunResult r = e2e::run_program(o, 10s, dir);
  if (!r.status || r.status->code != 0) throw std::runtime_error("corvane --version failed");
  return ms_since(t0);
}

struct CpuTicks {
  long own = 0, children = 0;  // utime + stime; cutime + cstime (waited children)
};

CpuTicks cpu_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
  // After the command: state is field 3; utime 14, stime 15, cutime 16, cstime 17.
  return {std::stol(f[11]) + std::stol(f[12]), std::stol(f[13]) + std::stol(f[14])};
}

void idle(const corvane::testing::Xvfb& x, const fs::path& dir, std::chrono::seconds window) {
  const fs::path widgets = dir / "widgets.txt";
  fs::remove(widgets);
  e2e::Process p = e2e::Process::start(settings_options(x, dir / "home", widgets));
  const auto t0 = Clock::now();
  while (!fs::exists(widgets)) {
    if (ms_since(t0) > 20000 || !p.running()) throw std::runtime_error("corvane-settings drew no frame");
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(2s);  // the frames that follow the start settle

  // Every frame replaces the widget file: count the renames into the folder.
  const int fd = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO);
  const CpuTicks before = cpu_of(p.pid());
  const auto start = Clock::now();
  int frames = 0;
  alignas(inotify_event) char buf[4096];
  while (Clock::now() - start < window) {
    std::this_thread::sleep_for(20ms);
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      for (char* at = buf; at < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(at);
        if (e->len && std::string(e->name) == widgets.filename().string()) ++frames;
        at += sizeof(inotify_event) + e->len;
      }
    }
  }
  const CpuTicks after = cpu_of(p.pid());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  p.kill();

  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double own = (after.own - before.own) / tick, children = (after.children - before.children) / tick;
  std::printf("idle frames:              %.1f per minute (goal: about 20)   [%d frames in %.0f s]\n",
              frames * 60.0 / seconds, frames, seconds);
  std::printf("idle CPU, the window:     %.2f%% of a core (goal: under 1%%)\n", 100 * own / seconds);
  std::printf("idle CPU, with its `corvane service status` checks: %.2f%% of a core\n",
              100 * (own + children) / seconds);
}

// The resident memory of a window showing the Overview with `log` as its main log, in
// MiB, once its first frames (and the glyphs they ask for) are done.
double window_memory_mib(const corvane::testing::Xvfb& x, const fs::path& dir, const std::string& log) {
  const fs::path home = dir / "memory-home";
  fs::remove_all(home);
  fs::create_directories(home / "data" / "corvane");
  e2e::write_file(home / "data" / "corvane" / "corvane.log", log);
  const fs::path widgets = dir / "memory-widgets.txt";
  fs::remove(widgets);
  e2e::Process p = e2e::Process::start(settings_options(x, home, widgets));
  const auto t0 = Clock::now();
  while (!fs::exists(widgets)) {
    if (ms_since(t0) > 20000 || !p.running()) throw std::runtime_error("corvane-settings drew no frame");
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(4s);  // the atlas with the glyphs the first frames asked for
  std::ifstream status("/proc/" + std::to_string(p.pid()) + "/status");
  double kib = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) kib = std::stod(line.substr(6));
  }
  p.kill();
  return kib / 1024;
}

// 300 lines of received files, each named with 40 characters of the CJK block (all
// different), or in Latin letters.
std::string received_files_log(bool chinese) {
  std::string log;
  char32_t next = 0x4E00;
  for (int line = 0; line < 300; ++line) {
    std::string name;
    for (int i = 0; i < 40; ++i, ++next) {
      if (chinese) {
        name += static_cast<char>(0xE0 | (next >> 12));
        name += static_cast<char>(0x80 | ((next >> 6) & 0x3F));
        name += static_cast<char>(0x80 | (next & 0x3F));
      } else {
        name += static_cast<char>('a' + next % 26);
      }
    }
    log += "2026-03-01T10:00:00.000000Z  INFO corvane::files: received " + name + ".txt\n";
  }
  return log;
}

void memory(const corvane::testing::Xvfb& x, const fs::path& dir) {
  const double latin = window_memory_mib(x, dir, received_files_log(false));
  const double chinese = window_memory_mib(x, dir, received_files_log(true));
  std::printf(
      "memory, a log of 300 received files named in Chinese: %.0f MiB   [baseline: the same in Latin letters "
      "%.0f MiB]\n",
      chinese, latin);
}

void atlas(float scale) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  const auto t0 = Clock::now();
  build_fonts(*io.Fonts, scale);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const double ms = ms_since(t0);
  std::printf("font atlas at %.0fx:        %.1f ms, %dx%d pixels, %d fonts\n", scale, ms, w, h, io.Fonts->Fonts.Size);
  ImGui::DestroyContext(ctx);
}

int run() {
  corvane::testing::TempDir dir("corvane-settings-bench");
  corvane::testing::Xvfb x(1920, 1080);
  std::vector<double> first, version;
  for (int i = 0; i < 5; ++i) {
    first.push_back(first_frame_ms(x, dir.path()));
    version.push_back(version_ms(dir.path()));
  }
  std::printf(
      "first frame after start:  %.0f ms median of 5 (goal: under 300 ms)   [baseline: corvane --version "
      "start to end %.0f ms]\n",
      median(first), median(version));
  atlas(1);
  atlas(2);
  memory(x, dir.path());
  idle(x, dir.path(), 30s);
  return 0;
}

}  // namespace
}  // namespace corvane::settings

int main() { return corvane::bench::guarded_main("settings_window", corvane::settings::run); }
