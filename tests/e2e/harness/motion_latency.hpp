// Input latency between the rig's two displays: relative XTest moves injected on the
// server's display, each timed until the client's display reports the pointer at
// its position. Used by the benchmarks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness/rig.hpp"

namespace corvane::e2e {

struct Percentiles {
  double p50_us = 0, p99_us = 0, max_us = 0;
};

Percentiles percentiles(std::vector<double> us);

// Records pointer motion on a display from a thread of its own.
class MotionWatcher {
 public:
  explicit MotionWatcher(const std::string& display);
  ~MotionWatcher();
  // Stops the thread; returns what was seen (after a round trip to the server, so
  // every motion that happened before the call is in).
  std::vector<XEventRecord> finish();

 private:
  XEventRecorder recorder_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// For each observed motion, the index of the position it shows along the sent
// path (searching forward from the previous match), or SIZE_MAX when it is not on it.
std::vector<std::size_t> path_indices(const std::vector<XEventRecord>& seen, const std::vector<Point>& path);

struct LatencyRun {
  Percentiles stats;
  std::size_t moves = 0;  // moves injected
  std::size_t lost = 0;
};

// Injects `steps` on A every `period`, starting with the client's pointer at
// `start`, while `keep_going` (when given) says so, and times each move. A move
// counts as arrived when the client's pointer has reached its position or a later
// one along the path (moves may be coalesced on the way).
LatencyRun measure_latency(Rig& rig, Point start, const std::vector<Point>& steps, std::chrono::microseconds period,
                           const std::function<bool()>& keep_going = {});

}  // namespace corvane::e2e
