// Calls into a thread that waits in poll(): other threads queue a function
// and wait, bounded, for its result; the thread polls fd() beside its X
// connections and runs what is queued.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corvane/platform/error.hpp"

namespace corvane::x11 {

class ThreadCalls {
 public:
  // A call fails with `no_answer` when the thread does not finish it within
  // `timeout`, and with `closed` once close() was called.
  ThreadCalls(std::chrono::milliseconds timeout, std::string no_answer, std::string closed)
      : timeout_(timeout), no_answer_(std::move(no_answer)), closed_text_(std::move(closed)) {}
  ~ThreadCalls();  // closes the pipe; calls still queued fail
  ThreadCalls(const ThreadCalls&) = delete;
  ThreadCalls& operator=(const ThreadCalls&) = delete;

  // Makes the wake-up pipe; before the thread starts.
  PlatformResult<void> open();
  // The read end, for the thread's poll().
  int fd() const { return wake_[0]; }

  // From any thread: runs `fn` on the thread and waits (bounded) for its result.
  PlatformResult<void> call(std::function<PlatformResult<void>()> fn);
  // Wakes the thread from its poll().
  void wake();

  // On the thread: empties the pipe after poll() and runs the queued calls.
  void run_pending();
  // Every queued call fails with `why`, every later one as closed.
  void close(const std::string& why);

 private:
  struct Call {
    std::function<PlatformResult<void>()> fn;
    std::shared_ptr<std::promise<PlatformResult<void>>> done;
  };

  std::chrono::milliseconds timeout_;
  std::string no_answer_;
  std::string closed_text_;
  int wake_[2] = {-1, -1};
  std::mutex mu_;
  std::deque<Call> calls_;
  bool closed_ = false;
};

}  // namespace corvane::x11
