#include "corvane/testing/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <csignal>
#include <stdexcept>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/files.hpp"

namespace corvane::testing {

namespace {

using namespace std::chrono;

}  // namespace

bool Xvfb::start(const std::filesystem::path& log_dir, std::string& text) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  OwnedFile rd(fds[0]), wr(fds[1]);
  if (!log_dir.empty()) {
    static int serial = 0;
    log_ = log_dir / ("xvfb" + std::to_string(serial++) + ".log");
  }
  ProcessOptions options;
  options.argv = {"Xvfb",     "-displayfd", "3",
                  "-screen",  "0",          std::to_string(width_) + "x" + std::to_string(height_) + "x24",
                  "-noreset", "-nolisten",  "tcp"};
  options.stdout_path = log_;
  options.stderr_path = log_;
  options.pass_fd = wr.get();
  options.death_signal = SIGTERM;  // lets it remove its lock and socket files
  proc_ = Process::start(options);
  (void)wr.close();

  // Xvfb writes the display number and a line feed once it is ready.
  const auto deadline = steady_clock::now() + seconds(15);
  text.clear();
  while (text.find('\n') == std::string::npos) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
      stop();
      throw std::runtime_error("Xvfb did not report its display within 15 s" + log_text());
    }
    pollfd p{rd.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[64];
    const ssize_t n = ::read(rd.get(), buf, sizeof buf);
    if (n <= 0) {
      stop();
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

Xvfb::Xvfb(int width, int height, const std::filesystem::path& log_dir) : width_(width), height_(height) {
  // Two servers started at once can pick the same free display number; the one that
  // loses the race ends before it reports a display. That one is started again (a
  // few times at most): it then picks another number.
  constexpr int kTries = 3;
  std::string text;
  for (int attempt = 1;; ++attempt) {
    if (start(log_dir, text)) break;
    if (attempt == kTries)
      throw std::runtime_error("Xvfb ended before reporting its display (" + std::to_string(kTries) + " tries)" +
                               log_text());
  }
  number_ = std::stoi(text);
  name_ = ":" + std::to_string(number_);

  // The number is written once the server accepts connections.
  Display* d = XOpenDisplay(name_.c_str());
  if (d == nullptr) {
    stop();
    throw std::runtime_error("Xvfb " + name_ + " reported its display but takes no connection" + log_text());
  }
  XCloseDisplay(d);
}

bool Xvfb::running() { return proc_.running(); }

void Xvfb::stop() {
  if (!proc_.running()) return;
  proc_.signal(SIGTERM);
  if (!proc_.wait(seconds(5))) proc_.kill();
}

void Xvfb::make_first_output_primary() const {
  Display* d = XOpenDisplay(name_.c_str());
  if (d == nullptr) throw std::runtime_error("cannot open X display " + name_);
  const Window root = DefaultRootWindow(d);
  if (XRRScreenResources* res = XRRGetScreenResources(d, root)) {
    if (res->noutput > 0) XRRSetOutputPrimary(d, root, res->outputs[0]);
    XRRFreeScreenResources(res);
  }
  XSync(d, False);
  XCloseDisplay(d);
}

int Xvfb::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) const {
  ProcessOptions options;
  options.argv = argv;
  options.env = {{"DISPLAY", name_}};
  Process p = Process::start(options);
  const auto status = p.wait(timeout);
  if (!status || !status->exited) return -1;
  return status->code;
}

std::string Xvfb::log_text() const {
  if (log_.empty()) return "";
  return "; log:\n" + read_file(log_);
}

}  // namespace corvane::testing
