// Waiting for a condition that another process or connection makes true.
#pragma once

#include <chrono>
#include <thread>

namespace corvane::testing {

// Waits up to `timeout` for `pred` to hold; its last answer.
template <typename F>
bool eventually(F pred, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace corvane::testing
