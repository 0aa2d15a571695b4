// A private Xvfb server for a test: started on a free display number, stopped
// (and reaped) when the object goes away, also when the test fails.
//
//   XvfbDisplay x(7680, 2160);       // throws std::runtime_error when it cannot start
//   x.name();                         // ":93"
//   x.run({"xrandr", "--listmonitors"});  // a helper program on this display
//
// Declare it before everything that connects to it, so it is destroyed last.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::testing {

class XvfbDisplay {
 public:
  explicit XvfbDisplay(int width = 1920, int height = 1080) {
    // Start the search at a number that differs between concurrent test
    // processes; Xvfb refuses a number whose lock file exists.
    const int first = 90 + static_cast<int>(getpid() % 400);
    for (int i = 0; i < 200; ++i) {
      if (try_start(first + i, width, height)) return;
    }
    throw std::runtime_error("cannot start Xvfb on any display number");
  }
  ~XvfbDisplay() { stop(); }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& name() const { return name_; }

  // Runs `argv` (looked up in PATH) with DISPLAY set to this server and its
  // output discarded; its exit code, or -1 when it could not start or did not
  // end within `timeout` (it is killed then).
  int run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_text.emplace_back(*e);
    }
    env_text.push_back("DISPLAY=" + name_);
    const pid_t pid = spawn(argv, env_text, -1);
    if (pid <= 0) return -1;
    int status = 0;
    if (!wait_for(pid, timeout, status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  }

  // Starts argv with stdout/stderr on /dev/null and `ready_fd` (if any) as
  // fd 3. The child gets SIGTERM when the thread that started it ends, so a
  // test process that dies without unwinding leaves no server behind.
  static pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int ready_fd) {
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (ready_fd == 3) {
      fcntl(3, F_SETFD, 0);
    } else if (ready_fd >= 0) {
      dup2(ready_fd, 3);  // the copy is not closed on exec
    }
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }

  static bool wait_for(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Xvfb writes the display number to fd 3 once it accepts connections.
  bool try_start(int number, int width, int height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    pid_ = spawn({"Xvfb", ":" + std::to_string(number), "-displayfd", "3", "-screen", "0",
                  std::to_string(width) + "x" + std::to_string(height) + "x24", "-noreset", "-nolisten", "tcp"},
                 env, fds[1]);
    close(fds[1]);
    if (pid_ <= 0) {
      close(fds[0]);
      throw std::runtime_error("cannot run Xvfb");
    }
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;  // Xvfb ended (display taken)
        got.append(buf, static_cast<std::size_t>(n));
      }
    }
    close(fds[0]);
    if (got.find('\n') == std::string::npos) {
      stop();
      return false;
    }
    name_ = ":" + std::to_string(number);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0) {
      stop();
      return false;
    }
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    int status = 0;
    kill(pid_, SIGTERM);
    if (!wait_for(pid_, std::chrono::seconds(5), status)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace corvane::testing
