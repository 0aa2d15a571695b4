// Event collection from a capture channel with time-outs.
#pragma once

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "corvane/core/channel.hpp"
#include "corvane/platform/input_event.hpp"

namespace corvane::testing {

// Up to `n` events from the capture channel, waiting at most `timeout`.
inline std::vector<InputEvent> collect(Receiver<InputEvent>& rx, std::size_t n,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  std::vector<InputEvent> out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
    std::optional<InputEvent> e;
    if (rx.try_recv(e) == RecvStatus::Item) {
      out.push_back(*e);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return out;
}

// Whatever arrives within `quiet` (to show that nothing more came).
inline std::vector<InputEvent> leftovers(Receiver<InputEvent>& rx,
                                         std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) {
  return collect(rx, 1000, quiet);
}

}  // namespace corvane::testing
