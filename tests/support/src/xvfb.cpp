#include "corvane/testing/xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace corvane::testing {

namespace {

using namespace std::chrono;

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::vector<char*> c_strings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environment(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (display.empty() || std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

// Starts argv with stdin on /dev/null, stdout and stderr on `out` (or
// /dev/null) and `ready_fd` (if any) as fd 3. The child gets SIGTERM when the
// thread that started it ends.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::filesystem::path& out,
            int ready_fd) {
  auto args = c_strings(argv);
  auto envp = c_strings(env);
  const std::string out_path = out.empty() ? std::string("/dev/null") : out.string();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls until exec.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  const int null_fd = ::open("/dev/null", O_RDWR);
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(null_fd, 0);
  ::dup2(out_fd >= 0 ? out_fd : null_fd, 1);
  ::dup2(out_fd >= 0 ? out_fd : null_fd, 2);
  if (ready_fd == 3) {
    ::fcntl(3, F_SETFD, 0);
  } else if (ready_fd >= 0) {
    ::dup2(ready_fd, 3);  // the copy is not closed on exec
  }
  ::execvpe(args[0], args.data(), envp.data());
  ::_exit(127);
}

bool wait_for(pid_t pid, milliseconds timeout, int& status) {
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

}  // namespace

Xvfb::Xvfb(int width, int height, const std::filesystem::path& log_dir) : width_(width), height_(height) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  Fd rd{fds[0]}, wr{fds[1]};
  if (!log_dir.empty()) {
    static int serial = 0;
    log_ = log_dir / ("xvfb" + std::to_string(serial++) + ".log");
  }
  pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24", "-noreset", "-nolisten", "tcp"},
               environment(""), log_, wr.fd);
  wr.reset();
  if (pid_ <= 0) throw std::runtime_error("cannot run Xvfb");

  // Xvfb writes the display number and a line feed once it is ready.
  const auto deadline = steady_clock::now() + seconds(15);
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
      stop();
      throw std::runtime_error("Xvfb did not report its display within 15 s" + log_text());
    }
    pollfd p{rd.fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[64];
    const ssize_t n = ::read(rd.fd, buf, sizeof buf);
    if (n <= 0) {
      stop();
      throw std::runtime_error("Xvfb ended before reporting its display" + log_text());
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  number_ = std::stoi(text);
  name_ = ":" + std::to_string(number_);

  const auto socket = std::filesystem::path("/tmp/.X11-unix") / ("X" + std::to_string(number_));
  while (true) {
    if (std::filesystem::exists(socket)) {
      if (Display* d = XOpenDisplay(name_.c_str())) {
        XCloseDisplay(d);
        return;
      }
    }
    if (!running()) {
      stop();
      throw std::runtime_error("Xvfb " + name_ + " ended" + log_text());
    }
    if (steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error("Xvfb " + name_ + " not reachable within 15 s");
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
}

bool Xvfb::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  return false;
}

void Xvfb::stop() {
  if (pid_ <= 0) return;
  int status = 0;
  ::kill(pid_, SIGTERM);
  if (!wait_for(pid_, seconds(5), status)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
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
  const pid_t pid = spawn(argv, environment(name_), {}, -1);
  if (pid <= 0) return -1;
  int status = 0;
  if (!wait_for(pid, timeout, status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Xvfb::log_text() const {
  if (log_.empty()) return "";
  std::ifstream in(log_);
  std::ostringstream s;
  s << in.rdbuf();
  return "; log:\n" + s.str();
}

}  // namespace corvane::testing
