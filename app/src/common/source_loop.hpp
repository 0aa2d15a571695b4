// The loop shape of both roles: several sources served one at a time. Each pass
// polls them in turn from a random start, so that no source always wins when
// several are ready, and handles the first that has something; when none has,
// the loop waits once for whichever comes first, a wake-up from the sources'
// channels or its earliest periodic tick.
//
//   SourceLoop loop(SOURCE_COUNT, waker, ex);
//   PeriodicTick heartbeat(HEARTBEAT_PERIOD);
//   for (;;) {
//     bool handled = false;
//     for (unsigned source : loop.pass()) { ... handled = true; break; }
//     if (!handled) co_await loop.wait_until(heartbeat.next());
//   }
#pragma once

#include <chrono>
#include <memory>
#include <ranges>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include "corvane/core/channel.hpp"

namespace corvane {

using LoopClock = std::chrono::steady_clock;

// A periodic tick whose first one is due at once; ticks that fell due while the
// loop was busy are taken one after another.
class PeriodicTick {
 public:
  explicit PeriodicTick(LoopClock::duration period, LoopClock::time_point first = LoopClock::now())
      : period_(period), next_(first) {}

  // True when a tick is due at `now`; the next one is then one period later.
  bool take(LoopClock::time_point now) {
    if (now < next_) return false;
    next_ += period_;
    return true;
  }
  LoopClock::time_point next() const { return next_; }

 private:
  LoopClock::duration period_;
  LoopClock::time_point next_;
};

class SourceLoop {
 public:
  // `waker` is the one that every source's channel notifies.
  SourceLoop(unsigned sources, std::shared_ptr<Waker> waker, asio::any_io_executor ex);

  // The source numbers of one pass: 0..sources-1 from a random start, wrapping around.
  auto pass() const {
    const unsigned start = random_start();
    return std::views::iota(0u, sources_) |
           std::views::transform([start, n = sources_](unsigned i) { return (start + i) % n; });
  }

  // Waits until a source's channel notifies the waker or `deadline` passes (it
  // may also return earlier: the loop looks at every source again anyway). One
  // timer serves every wait; it is set again only when the deadline changes.
  asio::awaitable<void> wait_until(LoopClock::time_point deadline);

 private:
  unsigned random_start() const;

  unsigned sources_;
  std::shared_ptr<Waker> waker_;
  asio::steady_timer timer_;
  LoopClock::time_point armed_ = LoopClock::time_point::min();
};

}  // namespace corvane
