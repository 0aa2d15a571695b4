#include "common/source_loop.hpp"

#include <random>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/use_awaitable.hpp>

namespace corvane {

SourceLoop::SourceLoop(unsigned sources, std::shared_ptr<Waker> waker, asio::any_io_executor ex)
    : sources_(sources), waker_(std::move(waker)), timer_(std::move(ex)) {}

unsigned SourceLoop::random_start() const {
  thread_local std::minstd_rand rng{std::random_device{}()};
  return static_cast<unsigned>(rng() % sources_);
}

asio::awaitable<void> SourceLoop::wait_until(LoopClock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  timer_.expires_at(deadline);
  co_await (waker_->wait() || timer_.async_wait(asio::use_awaitable));
}

}  // namespace corvane
