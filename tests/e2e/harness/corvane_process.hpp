// A `corvane` process started by a test, whose end is checked: every test that
// starts one learns how it ended, so that a crash on the way out, a hang or a
// sanitizer report can never pass unseen.
//
// The end a test expects follows from what it did to the process:
//   - nothing: it must still run when the test ends; it is then asked to stop
//     (the stop signal, SIGTERM unless set otherwise) and must exit by itself with
//     code 0 within STOP_LIMIT;
//   - signal(SIGTERM or SIGINT), stop(): it must exit by itself with code 0;
//   - kill(), signal(SIGKILL): it must die by SIGKILL;
//   - expect_exit(code): it must exit by itself with that code (a start-up error,
//     a run that ends by itself), within STOP_LIMIT of the test's end.
// Death by any other signal, another exit code, or a sanitizer report (ASan, LSan,
// UBSan) in its standard output or error is a problem. finish() returns the
// problems; a process that is replaced (move-assigned) or destroyed unfinished hands
// them to the reporter (report_end_problems_with; the end-to-end tests' reporter
// fails the running test).
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/testing/process.hpp"
#include "harness/log_watch.hpp"

namespace corvane::e2e {

class CorvaneProcess {
 public:
  // How long a process asked to stop may take to end.
  static constexpr std::chrono::milliseconds STOP_LIMIT{30000};

  CorvaneProcess() = default;
  // `name` names it in problems ("server", "client"); `outputs` are the files its
  // standard output and error go to (read for sanitizer reports).
  CorvaneProcess(testing::Process process, std::string name, std::vector<std::filesystem::path> outputs,
                 int stop_signal = SIGTERM);
  CorvaneProcess(CorvaneProcess&& other) noexcept = default;
  CorvaneProcess& operator=(CorvaneProcess&& other) noexcept;
  ~CorvaneProcess();

  pid_t pid() const { return process_.pid(); }
  bool started() const { return process_.pid() > 0; }
  bool running() { return process_.running(); }
  // For waits on its log, which end early once it has ended (LogFile).
  StillRunning alive() {
    return [this] { return running(); };
  }
  const std::optional<testing::ExitStatus>& status() const { return process_.status(); }
  std::optional<testing::ExitStatus> wait(std::chrono::milliseconds timeout) { return process_.wait(timeout); }

  // Sends `sig`; SIGTERM, SIGINT and SIGKILL set the expected end (above).
  void signal(int sig);
  // SIGKILL and reap.
  void kill();
  // Sends the stop signal (after SIGCONT, in case it is stopped) and waits for the
  // end, at most `limit`; nothing when it still runs then.
  std::optional<testing::ExitStatus> stop(std::chrono::milliseconds limit = STOP_LIMIT);
  // The process will end by itself with `code`.
  void expect_exit(int code);

  // Stops it when it still runs, then checks its end and its outputs. The problems
  // found, each a line naming the process; empty when its end was as expected.
  // Once finished, a process has nothing more to report.
  std::vector<std::string> finish();

 private:
  enum class Expected { Running, Exit, Killed };
  // With Expected::Exit: it ends without being asked (expect_exit).
  bool ends_by_itself_ = false;
  void conclude();

  testing::Process process_;
  std::string name_;
  std::vector<std::filesystem::path> outputs_;
  int stop_signal_ = SIGTERM;
  Expected expected_ = Expected::Running;
  int expected_code_ = 0;
  bool finished_ = true;
};

// Where the problems of processes that were not finished by their test go
// (default: standard error). The end-to-end tests fail the running test.
void report_end_problems_with(std::function<void(const std::string&)> reporter);
void report_end_problem(const std::string& problem);

}  // namespace corvane::e2e
