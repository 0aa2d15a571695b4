/*
 * Wraps a started process so that a test hears of any end it did not plan. Signals, kill() and
 * expect_exit() record the expected end; finish() then ends the process if it still runs, compares
 * its status with that record and searches the output files for sanitizer reports. The destructor
 * and move assignment do this through conclude(), which hands the problems to one replaceable
 * reporter shared under a mutex. The expectation must be recorded before finish() runs, because it
 * judges a process only once.
 */
#include "harness/corvane_process.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

#include "corvane/testing/files.hpp"

namespace corvane::e2e {

namespace {

std::mutex reporter_mu;
// A static inside the function exists from its first use on; callers hold reporter_mu.
std::function<void(const std::string&)>& reporter() {
  static std::function<void(const std::string&)> r = [](const std::string& problem) {
    std::fprintf(stderr, "%s\n", problem.c_str());
  };
  return r;
}

}  // namespace

void report_end_problems_with(std::function<void(const std::string&)> r) {
  std::lock_guard lk(reporter_mu);
  reporter() = std::move(r);
}

void report_end_problem(const std::string& problem) {
  std::function<void(const std::string&)> r;
  {
    std::lock_guard lk(reporter_mu);
    r = reporter();
  }
  // Called on a copy with the lock released, so a reporter may itself install another one without
  // deadlock.
  r(problem);
}

CorvaneProcess::CorvaneProcess(testing::Process process, std::string name, std::vector<std::filesystem::path> outputs,
                               int stop_signal)
    : process_(std::move(process)),
      name_(std::move(name)),
      outputs_(std::move(outputs)),
      stop_signal_(stop_signal),
      finished_(false) {}

CorvaneProcess& CorvaneProcess::operator=(CorvaneProcess&& other) noexcept {
  if (this != &other) {
    // The process held so far is judged before its record is overwritten.
    conclude();
    process_ = std::move(other.process_);
    name_ = std::move(other.name_);
    outputs_ = std::move(other.outputs_);
    stop_signal_ = other.stop_signal_;
    expected_ = other.expected_;
    expected_code_ = other.expected_code_;
    ends_by_itself_ = other.ends_by_itself_;
    // The moved-from object counts as finished, so its destructor reports nothing.
    finished_ = std::exchange(other.finished_, true);
  }
  return *this;
}

CorvaneProcess::~CorvaneProcess() { conclude(); }

void CorvaneProcess::conclude() {
  if (finished_) return;
  for (const auto& problem : finish()) report_end_problem(problem);
}

void CorvaneProcess::signal(int sig) {
  // A process that has already ended keeps its old expectation, so finish() can still report the
  // early end.
  if (!process_.running()) return;
  if (sig == SIGTERM || sig == SIGINT) {
    expected_ = Expected::Exit;
    expected_code_ = 0;
    ends_by_itself_ = false;
  } else if (sig == SIGKILL) {
    expected_ = Expected::Killed;
  }
  // Other signals, such as SIGSTOP, leave the expectation unchanged.
  process_.signal(sig);
}

void CorvaneProcess::kill() {
  if (process_.running()) expected_ = Expected::Killed;
  process_.kill();
}

std::optional<testing::ExitStatus> CorvaneProcess::stop(std::chrono::milliseconds limit) {
  if (process_.running()) {
    // A stopped process could not act on the stop signal until it is continued.
    process_.signal(SIGCONT);
    signal(stop_signal_);
  }
  return process_.wait(limit);
}

void CorvaneProcess::expect_exit(int code) {
  expected_ = Expected::Exit;
  expected_code_ = code;
  ends_by_itself_ = true;
}

std::vector<std::string> CorvaneProcess::finish() {
  std::vector<std::string> problems;
  if (finished_ || !started()) {
    finished_ = true;
    return problems;
  }
  finished_ = true;
  const std::string who = name_ + " (pid " + std::to_string(process_.pid()) + ")";
  // Read before anything below ends the process, to tell an end of its own from one caused here.
  const bool ran_to_the_end = process_.running();
  if (ran_to_the_end && expected_ == Expected::Killed) {
    process_.kill();
  } else if (ran_to_the_end && ends_by_itself_) {
    if (!process_.wait(STOP_LIMIT)) {
      problems.push_back(who + " did not end by itself within " + std::to_string(STOP_LIMIT.count()) + " ms");
      process_.kill();
    }
  } else if (ran_to_the_end && !stop()) {
    problems.push_back(who + " did not end within " + std::to_string(STOP_LIMIT.count()) +
                       " ms of being asked to stop");
    process_.kill();
  }
  if (const auto& status = process_.status()) {
    // Even an exit with code 0 is a problem if no end was expected.
    const bool ended_alone = !ran_to_the_end && expected_ == Expected::Running;
    if (ended_alone) {
      problems.push_back(who + " ended by itself (" + status->describe() + ") while the test expected it to run");
    } else if (expected_ == Expected::Killed) {
      if (status->exited || status->signal != SIGKILL)
        problems.push_back(who + " was killed with SIGKILL but ended with " + status->describe());
    } else if (!status->exited || status->code != expected_code_) {
      problems.push_back(who + " should have exited by itself with code " + std::to_string(expected_code_) +
                         ", but ended with " + status->describe());
    }
  }
  for (const auto& path : outputs_) {
    if (!std::filesystem::exists(path)) continue;
    if (auto report = testing::sanitizer_report(testing::read_file(path)))
      problems.push_back(who + ": sanitizer report in " + path.filename().string() + ": " + *report);
  }
  return problems;
}

}  // namespace corvane::e2e
