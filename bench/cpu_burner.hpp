// Load for the benchmarks: threads that each keep one core busy until the object
// goes away, or by themselves after a time limit, whichever comes first.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace corvane::bench {

class CpuBurner {
 public:
  // `threads` spinning threads; 0: one per logical processor.
  CpuBurner(unsigned threads, std::chrono::seconds limit) {
    const unsigned n = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 0; i < n; ++i) {
      threads_.emplace_back([this, deadline] {
        volatile std::uint64_t x = 0;
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
          for (int k = 0; k < 10000; ++k) x = x + 1;
        }
      });
    }
  }
  ~CpuBurner() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  CpuBurner(const CpuBurner&) = delete;
  CpuBurner& operator=(const CpuBurner&) = delete;

  std::size_t threads() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace corvane::bench
