/*
 * Supplies the random start of each pass and the idle wait, in which channels and the timer both
 * wake the loop through one waker.
 */
#include "common/source_loop.hpp"

#include <random>

namespace corvane {

SourceLoop::SourceLoop(unsigned sources, std::shared_ptr<Waker> waker, asio::any_io_executor ex)
    : sources_(sources), waker_(std::move(waker)), timer_(std::move(ex)) {}

unsigned SourceLoop::random_start() const {
  // One generator per thread needs no locking.
  thread_local std::minstd_rand rng{std::random_device{}()};
  return static_cast<unsigned>(rng() % sources_);
}

asio::awaitable<void> SourceLoop::wait_until(LoopClock::time_point deadline) {
  if (deadline != armed_) {
    armed_ = deadline;
    timer_.expires_at(deadline);
    // Re-arming cancels the earlier wait, whose error code keeps it from notifying.
    timer_.async_wait([waker = std::weak_ptr<Waker>(waker_)](const asio::error_code& ec) {
      if (auto w = waker.lock(); w && !ec) w->notify();
    });
  }
  co_await waker_->wait();
}

}  // namespace corvane
