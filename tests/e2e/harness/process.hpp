// Child processes for end-to-end tests: started with fork/exec, output to files,
// always killed and reaped when the handle goes away (also when a test fails).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::e2e {

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is the program path
  // Environment changes on top of this process's environment; nullopt unsets the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::filesystem::path stdout_path;  // empty: /dev/null
  std::filesystem::path stderr_path;  // empty: /dev/null
  int pass_fd = -1;                   // when >= 0, handed to the child as fd 3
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
  // an exec failure shows as exit code 127.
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

 private:
  void reap(int raw);
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

// Runs a program to its end (killed after `timeout`); returns its status, stdout and stderr.
struct RunResult {
  std::optional<ExitStatus> status;  // nullopt: timed out and killed
  std::string out, err;
};
RunResult run_program(const ProcessOptions& options, std::chrono::milliseconds timeout,
                      const std::filesystem::path& scratch_dir);

std::string read_file(const std::filesystem::path& path);

}  // namespace corvane::e2e
