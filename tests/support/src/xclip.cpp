/*
 * Puts data on an X display's clipboard and reads it back by running xclip as a child process. An
 * XclipCopy writes its data to a scratch file, starts xclip on it and finishes construction only
 * once the selection has a new owner; the child then serves the clipboard until it ends or the
 * destructor kills it. xclip_paste runs a short-lived child instead and collects its output
 * through a pipe. Both start their child through spawn_xclip and reap it with waitpid.
 */
#include "corvane/testing/xclip.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Starts xclip with `args` on `display`, stdin from /dev/null, stdout on
// `out_fd` (or /dev/null), stderr on /dev/null.
pid_t spawn_xclip(const std::string& display, std::vector<std::string> args, int out_fd) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // The inherited DISPLAY is left out, so the child sees one entry: the one appended below.
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  }
  env.push_back("DISPLAY=" + display);
  args.insert(args.begin(), "xclip");
  // These pointers lead into the strings of `args` and `env`, so neither vector may change until
  // posix_spawnp returns.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    // The copy made by dup2 loses close-on-exec, so a pipe opened with O_CLOEXEC reaches xclip as
    // its stdout alone.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start xclip: " + std::string(std::strerror(rc)));
  return pid;
}

// Waits up to `timeout` for `pid` to end; its raw status, or nothing.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // Checked before the deadline, so even a zero timeout looks once.
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

XclipCopy::XclipCopy(const std::string& display, const std::string& target, std::string_view data,
                     const std::filesystem::path& scratch) {
  static int serial = 0;
  const auto file = scratch / ("xclip-data-" + std::to_string(serial++));
  {
    // The block closes the stream, which flushes the bytes before xclip opens the file.
    std::ofstream out(file, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) throw std::runtime_error("cannot open X display " + display);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  // The earlier owner is remembered so that it isn't mistaken for the new xclip.
  const Window before = XGetSelectionOwner(d, clipboard);
  // With -quiet xclip stays in the foreground, so pid_ remains the process that owns the
  // selection.
  pid_ = spawn_xclip(display, {"-quiet", "-selection", "clipboard", "-t", target, file.string()}, -1);

  // xclip owns the selection once its window holds it.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const Window now = XGetSelectionOwner(d, clipboard);
    if (now != None && now != before) break;
    if (!running() || Clock::now() >= deadline) {
      XCloseDisplay(d);
      if (pid_ > 0) kill_and_reap(pid_);
      pid_ = -1;
      throw std::runtime_error("xclip did not take the clipboard within 10 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XCloseDisplay(d);
}

XclipCopy::~XclipCopy() {
  if (pid_ > 0) kill_and_reap(pid_);
}

// Reaps the child if it has ended and clears pid_, so the destructor can't signal a number the
// system has since reused.
bool XclipCopy::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  return false;
}

std::optional<std::string> xclip_paste(const std::string& display, const std::string& target,
                                       std::chrono::milliseconds timeout) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  pid_t pid = -1;
  try {
    pid = spawn_xclip(display, {"-selection", "clipboard", "-o", "-t", target}, fds[1]);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // While the parent held a write end, read would never report end of file.
  close(fds[1]);
  std::string out;
  const auto deadline = Clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // On a timeout or an interrupting signal the loop works out the time left again, so the
    // deadline covers the whole transfer.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (timed_out) {
    kill_and_reap(pid);
    return std::nullopt;
  }
  // The output can end just before the process does, so the exit gets up to 2 s beyond `timeout`.
  const auto status = reap(pid, std::chrono::milliseconds(2000));
  if (!status) {
    kill_and_reap(pid);
    return std::nullopt;
  }
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return out;
}

}  // namespace corvane::testing
