// Child processes for tests: started with fork/exec, their output in files or a
// pipe, and always killed and reaped when the handle goes away (also when a test
// fails). A child also gets a signal when the thread that started it ends, so a
// test process that dies without unwinding leaves nothing behind.
//
//   auto r = run_program({.argv = {"corvane", "--version"}}, 10s, dir.path());
//   Process p = Process::start({.argv = {"gnutls-cli", ...}, .pipe_stdin = true, .pipe_output = true});
//   p.wait_for_output("Handshake was completed", 10s);
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::testing {

struct ProcessOptions {
  // argv[0] is a path, or a program name looked up in PATH.
  std::vector<std::string> argv;
  // Changes on top of this process's environment; nullopt unsets the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Where standard output and error go (empty: /dev/null) unless piped.
  std::filesystem::path stdout_path;
  std::filesystem::path stderr_path;
  // The folder the child starts in (empty: this process's).
  std::filesystem::path cwd;
  bool pipe_stdin = false;     // write_stdin / close_stdin; else /dev/null
  bool pipe_output = false;    // standard output and error together, read by wait_for_output / finish
  int pass_fd = -1;            // when >= 0, handed to the child as fd 3
  int death_signal = SIGKILL;  // sent to the child when the starting thread ends
};

// How a process ended.
struct ExitStatus {
  bool exited = false;  // true: normal exit with `code`; false: killed by `signal`
  int code = 0;
  int signal = 0;
  std::string describe() const;
};

class Process {
 public:
  // Throws std::system_error when the program cannot be started (fork fails);
  // an exec failure (a missing program) shows as exit code 127.
  static Process start(const ProcessOptions& options);

  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // True while the child has not ended (a stopped child counts as running).
  bool running();
  void signal(int sig);
  // SIGKILL and reap. No-op once ended.
  void kill();
  // Waits up to `timeout` for the child to end; nullopt when it is still running.
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
  // The status once ended (after running() returned false or wait() succeeded).
  const std::optional<ExitStatus>& status() const { return status_; }

  // With pipe_stdin.
  void write_stdin(const std::string& bytes);
  void close_stdin();
  // With pipe_output: reads until `needle` has appeared, the output ends or
  // `limit` passes; true when found.
  bool wait_for_output(const std::string& needle, std::chrono::milliseconds limit);
  // With pipe_output: closes stdin, reads until the output ends (the child is
  // killed after `limit`) and returns everything read.
  std::string finish(std::chrono::milliseconds limit);
  const std::string& output() const { return output_; }

 private:
  void reap(int raw);
  // Reads what arrives within `wait`; false at the end of the output.
  bool read_output(std::chrono::milliseconds wait);
  void close_fds();

  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the child has ended
  int stdin_fd_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::optional<ExitStatus> status_;
};

// Runs a program to its end (killed after `timeout`) with its output in files
// under `scratch_dir`; returns its status, standard output and error.
struct RunResult {
  std::optional<ExitStatus> status;  // nullopt: timed out and killed
  std::string out, err;
  // The exit code, or -1 when it did not exit normally in time.
  int exit_code() const { return status && status->exited ? status->code : -1; }
};
RunResult run_program(const ProcessOptions& options, std::chrono::milliseconds timeout,
                      const std::filesystem::path& scratch_dir);

// The first line of a sanitizer's report (AddressSanitizer, LeakSanitizer,
// UndefinedBehaviorSanitizer, ThreadSanitizer) in a program's output, or nothing.
std::optional<std::string> sanitizer_report(std::string_view output);

}  // namespace corvane::testing
