/*
 * Starts an Xvfb child process and holds the caller until the display is usable. The constructor
 * first reads the display number from a pipe, then polls for the socket and a working Xlib
 * connection, with one 15 s deadline covering both phases. Failures surface as exceptions, mostly
 * with the server's log attached.
 */
#include "harness/xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace corvane::e2e {

namespace {

// Closes its descriptor on every way out of the constructor, throws included; -1 means nothing is
// left to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Xvfb::Xvfb(int width, int height, const std::filesystem::path& log_dir) : width_(width), height_(height) {
  using namespace std::chrono;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  Fd rd{fds[0]}, wr{fds[1]};

  // Counts across the whole process, so two displays sharing a log_dir get separate files, such as
  // xvfb0.log and xvfb1.log.
  static int serial = 0;
  auto log = log_dir / ("xvfb" + std::to_string(serial++) + ".log");
  ProcessOptions o;
  o.argv = {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
            std::to_string(width) + "x" + std::to_string(height) + "x24", "-noreset", "-nolisten", "tcp"};
  o.stdout_path = log;
  o.stderr_path = log;
  o.pass_fd = wr.fd;
  process_ = Process::start(o);
  ::close(wr.fd);
  // With the parent's write end closed, a dying Xvfb gives end of file at the read below instead
  // of a wait until the deadline. The -1 prevents a second close.
  wr.fd = -1;

  // Xvfb writes the display number and a line feed once it is ready.
  auto deadline = steady_clock::now() + seconds(15);
  std::string text;
  while (text.find('\n') == std::string::npos) {
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
      throw std::runtime_error("Xvfb did not report its display within 15 s; log:\n" + read_file(log));
    }
    pollfd p{rd.fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    // A timeout or an interrupted poll goes round again, and the check at the top decides whether
    // time is up.
    if (r <= 0) continue;
    char buf[64];
    ssize_t n = ::read(rd.fd, buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("Xvfb ended before reporting its display; log:\n" + read_file(log));
    text.append(buf, static_cast<std::size_t>(n));
  }
  // The number may arrive in pieces, hence the loop up to the line feed, where stoi stops: "99\n"
  // gives 99.
  number_ = std::stoi(text);

  auto socket = std::filesystem::path("/tmp/.X11-unix") / ("X" + std::to_string(number_));
  while (true) {
    if (std::filesystem::exists(socket)) {
      if (Display* d = XOpenDisplay(name().c_str())) {
        // A desktop session names one output primary; Xvfb names none.
        const Window root = DefaultRootWindow(d);
        if (XRRScreenResources* res = XRRGetScreenResources(d, root)) {
          if (res->noutput > 0) XRRSetOutputPrimary(d, root, res->outputs[0]);
          XRRFreeScreenResources(res);
        }
        // Waits until the server has processed the primary-output request.
        XSync(d, False);
        XCloseDisplay(d);
        return;
      }
    }
    if (!process_.running()) throw std::runtime_error("Xvfb " + name() + " ended; log:\n" + read_file(log));
    if (steady_clock::now() > deadline) throw std::runtime_error("Xvfb " + name() + " not reachable within 15 s");
    std::this_thread::sleep_for(milliseconds(20));
  }
}

}  // namespace corvane::e2e

namespace corvane::e2e {

// Gives ":-1" until the constructor has stored the number.
std::string Xvfb::name() const {
  std::string n = ":";
  n += std::to_string(number_);
  return n;
}

}  // namespace corvane::e2e
