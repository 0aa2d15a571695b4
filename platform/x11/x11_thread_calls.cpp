/*
 * Runs functions of other threads on one polling thread. call() queues a function with a promise
 * and writes a byte to a pipe; run_pending() then runs it and fulfils the promise the caller waits
 * on.
 */
#include "x11/x11_thread_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::x11 {

ThreadCalls::~ThreadCalls() {
  close(closed_text_);
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

PlatformResult<void> ThreadCalls::open() {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected(PlatformError::failed("pipe2 failed: " + std::to_string(errno)));
  }
  return {};
}

PlatformResult<void> ThreadCalls::call(std::function<PlatformResult<void>()> fn) {
  // Shared with the queue entry: after a timeout the caller leaves, yet the function may still run
  // later and set its result.
  auto done = std::make_shared<std::promise<PlatformResult<void>>>();
  auto result = done->get_future();
  {
    std::lock_guard lk(mu_);
    if (closed_) return std::unexpected(PlatformError::failed(closed_text_));
    calls_.push_back({std::move(fn), done});
  }
  wake();
  if (result.wait_for(timeout_) != std::future_status::ready) return std::unexpected(PlatformError::failed(no_answer_));
  return result.get();
}

void ThreadCalls::wake() {
  if (wake_[1] < 0) return;
  char c = 1;
  [[maybe_unused]] auto n = write(wake_[1], &c, 1);  // a full pipe already wakes the thread
}

void ThreadCalls::run_pending() {
  char buf[64];
  // Emptied before the queue is read: a call queued after this leaves a new byte, so the next
  // poll() returns at once.
  while (wake_[0] >= 0 && read(wake_[0], buf, sizeof buf) > 0) {
  }
  for (;;) {
    Call c;
    {
      std::lock_guard lk(mu_);
      if (calls_.empty()) return;
      c = std::move(calls_.front());
      calls_.pop_front();
    }
    c.done->set_value(c.fn());
  }
}

void ThreadCalls::close(const std::string& why) {
  std::deque<Call> left;
  {
    std::lock_guard lk(mu_);
    closed_ = true;
    left.swap(calls_);
  }
  for (auto& c : left) c.done->set_value(std::unexpected(PlatformError::failed(why)));
}

}  // namespace corvane::x11
