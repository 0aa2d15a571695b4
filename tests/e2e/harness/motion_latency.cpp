#include "harness/motion_latency.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::e2e {

using Clock = std::chrono::steady_clock;

Percentiles percentiles(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * (us.size() - 1) + 0.5))]; };
  return {at(0.50), at(0.99), us.back()};
}

MotionWatcher::MotionWatcher(const std::string& display) : recorder_(display) {
  thread_ = std::thread([this] {
    while (!stop_) recorder_.pump(std::chrono::milliseconds(5));
    recorder_.pump(std::chrono::milliseconds(0));
  });
}

MotionWatcher::~MotionWatcher() {
  if (thread_.joinable()) finish();
}

std::vector<XEventRecord> MotionWatcher::finish() {
  stop_ = true;
  thread_.join();
  recorder_.sync();
  recorder_.pump();
  std::vector<XEventRecord> motions;
  for (const auto& e : recorder_.events()) {
    if (e.kind == XEventRecord::Motion) motions.push_back(e);
  }
  return motions;
}

std::vector<std::size_t> path_indices(const std::vector<XEventRecord>& seen, const std::vector<Point>& path) {
  std::vector<std::size_t> out;
  std::size_t from = 0;
  for (const auto& e : seen) {
    std::size_t m = from;
    while (m < path.size() && !(path[m] == e.root)) ++m;
    if (m == path.size()) {
      out.push_back(SIZE_MAX);
      continue;
    }
    out.push_back(m);
    from = m;
  }
  return out;
}

LatencyRun measure_latency(Rig& rig, Point start, const std::vector<Point>& steps, std::chrono::microseconds period,
                           const std::function<bool()>& keep_going) {
  MotionWatcher watch(rig.display_b->name());
  std::vector<Clock::time_point> sent;
  std::vector<Point> expected;
  Point at = start;
  auto next = Clock::now();
  for (Point s : steps) {
    if (keep_going && !keep_going()) break;
    std::this_thread::sleep_until(next);
    next += period;
    at = {at.x + s.x, at.y + s.y};
    expected.push_back(at);
    sent.push_back(Clock::now());
    rig.drive_a->move_by(s.x, s.y);
  }
  // Done when the client's pointer has reached the end of the path (or it never does).
  try {
    rig.expect_client_pointer(at, std::chrono::seconds(5));
  } catch (const RigError&) {
  }
  auto seen = watch.finish();

  // Pointer motion may be coalesced on the way (two moves that land between two
  // reads of the pointer travel as one), so a move counts as arrived when the
  // client's pointer has reached its position or a later one along the path.
  auto path_index = path_indices(seen, expected);
  LatencyRun run;
  run.moves = expected.size();
  std::vector<double> us;
  std::size_t k = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    while (k < seen.size() && (path_index[k] < i || seen[k].at < sent[i])) ++k;
    if (k == seen.size()) {
      ++run.lost;
      continue;
    }
    us.push_back(std::chrono::duration<double, std::micro>(seen[k].at - sent[i]).count());
  }
  run.stats = percentiles(us);
  return run;
}

}  // namespace corvane::e2e
