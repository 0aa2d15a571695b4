/*
 * Keeps the links between machine edges and the monitors set for a machine, and answers pointer
 * questions from both. Config links fill the neighbour table, while set_monitors filters and
 * stores the rectangles that the queries read. To carry a pointer over an edge, map_crossing
 * scales its position along that edge from one machine's bounding box to the other's, then picks
 * the monitor it enters by. Rectangles are half-open, and edge sums are taken in 64 bits.
 */
#include "corvane/core/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {
namespace {

using i64 = std::int64_t;
constexpr i64 I32_MIN = std::numeric_limits<std::int32_t>::min();
constexpr i64 I32_MAX = std::numeric_limits<std::int32_t>::max();

// The right end is exclusive: x = 0 and w = 1920 give 1920, while the last column is 1919.
// Widening comes first because x + w may pass the 32-bit range.
i64 right_of(const Rect& r) { return i64{r.x} + r.w; }
i64 bottom_of(const Rect& r) { return i64{r.y} + r.h; }

std::int32_t saturate(i64 v) { return static_cast<std::int32_t>(std::clamp(v, I32_MIN, I32_MAX)); }

// Rounds half away from zero and saturates to 32 bits.
std::int32_t round_saturated(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= static_cast<double>(I32_MIN)) return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(I32_MAX)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

// Clamp into [lo, lo + len - 1]; len >= 1 for every monitor the layout holds.
std::int32_t clamp_into(std::int32_t v, std::int32_t lo, std::int32_t len) {
  return static_cast<std::int32_t>(std::clamp(i64{v}, i64{lo}, i64{lo} + len - 1));
}

bool contains(const Rect& r, i64 x, i64 y) { return r.x <= x && x < right_of(r) && r.y <= y && y < bottom_of(r); }

// Monitors narrower or lower than one pixel (never held by a layout) are passed over.
std::optional<Rect> nearest_of(std::span<const Monitor> monitors, i64 px, i64 py) {
  std::optional<Rect> best;
  i64 best_dist = 0;
  for (const Monitor& m : monitors) {
    if (m.bounds.w < 1 || m.bounds.h < 1) continue;
    // The closest pixel inside the rectangle, so a point already inside has distance 0 and a tie
    // goes to the earlier monitor. The size check above keeps the lower bound of std::clamp from
    // exceeding the upper.
    const i64 cx = std::clamp(px, i64{m.bounds.x}, right_of(m.bounds) - 1);
    const i64 cy = std::clamp(py, i64{m.bounds.y}, bottom_of(m.bounds) - 1);
    const i64 dist = (cx > px ? cx - px : px - cx) + (cy > py ? cy - py : py - cy);
    if (!best || dist < best_dist) {
      best = m.bounds;
      best_dist = dist;
    }
  }
  return best;
}

// Position of `v` within [lo, lo + len) as 0 .. 1; len is at least 1.
double fraction(std::int32_t v, std::int32_t lo, std::int32_t len) {
  const double t = static_cast<double>(i64{v} - lo) / static_cast<double>(std::max(len, 1));
  return std::clamp(t, 0.0, 1.0);
}

}  // namespace

Point clamp_to_monitors(std::span<const Monitor> monitors, std::int32_t x, std::int32_t y) {
  const auto nearest = nearest_of(monitors, x, y);
  if (!nearest) return {x, y};
  return {clamp_into(x, nearest->x, nearest->w), clamp_into(y, nearest->y, nearest->h)};
}

Layout Layout::from_config(const Config& config) {
  Layout layout;
  if (config.server) {
    for (const Link& link : config.server->links) layout.add_link(link);
  }
  return layout;
}

void Layout::add_link(const std::string& from, Edge edge, const std::string& to) {
  // The link as given replaces what was there, but its reverse only fills an empty slot. After A
  // Right B and then C Right B, the left of B still leads to A.
  neighbours_.insert_or_assign(MachineEdge{from, edge}, to);
  neighbours_.try_emplace(MachineEdge{to, opposite(edge)}, from);
}

void Layout::set_monitors(const std::string& machine, std::vector<Monitor> monitors) {
  std::vector<Monitor> kept;
  kept.reserve(monitors.size());
  i64 left = 0, top = 0, right = 0, bottom = 0;
  for (Monitor& m : monitors) {
    const Rect& r = m.bounds;
    if (r.w < 1 || r.h < 1 || right_of(r) > I32_MAX || bottom_of(r) > I32_MAX) continue;
    const i64 l = kept.empty() ? r.x : std::min(left, i64{r.x});
    const i64 t = kept.empty() ? r.y : std::min(top, i64{r.y});
    const i64 rt = kept.empty() ? right_of(r) : std::max(right, right_of(r));
    const i64 b = kept.empty() ? bottom_of(r) : std::max(bottom, bottom_of(r));
    // The box around the kept monitors must have a size that fits 32 bits. A monitor at x =
    // 2000000000 after one at x = -2000000000 would make it over 4000000000 wide, so the later one
    // is dropped.
    if (rt - l > I32_MAX || b - t > I32_MAX) continue;
    left = l;
    top = t;
    right = rt;
    bottom = b;
    kept.push_back(std::move(m));
  }
  machine_monitors_.insert_or_assign(machine, std::move(kept));
}

// Links stay, so neighbour can still name the machine while map_crossing returns nothing for it.
void Layout::remove_machine(const std::string& machine) { machine_monitors_.erase(machine); }

// An unknown machine and one without usable monitors both give an empty span. The span views the
// stored vector, so do not use it after set_monitors or remove_machine for that machine.
std::span<const Monitor> Layout::monitors(const std::string& machine) const {
  const auto it = machine_monitors_.find(machine);
  if (it == machine_monitors_.end()) return {};
  return it->second;
}

std::optional<Rect> Layout::monitor_at(const std::string& machine, std::int32_t x, std::int32_t y) const {
  for (const Monitor& m : monitors(machine)) {
    if (contains(m.bounds, x, y)) return m.bounds;
  }
  return std::nullopt;
}

std::optional<Rect> Layout::bounds(const std::string& machine) const {
  const auto list = monitors(machine);
  if (list.empty()) return std::nullopt;
  i64 left = list.front().bounds.x, top = list.front().bounds.y;
  i64 right = right_of(list.front().bounds), bottom = bottom_of(list.front().bounds);
  for (const Monitor& m : list) {
    left = std::min(left, i64{m.bounds.x});
    top = std::min(top, i64{m.bounds.y});
    right = std::max(right, right_of(m.bounds));
    bottom = std::max(bottom, bottom_of(m.bounds));
  }
  return Rect{saturate(left), saturate(top), saturate(right - left), saturate(bottom - top)};
}

std::optional<Point> Layout::primary_centre(const std::string& machine) const {
  const auto list = monitors(machine);
  if (list.empty()) return std::nullopt;
  const auto primary = std::find_if(list.begin(), list.end(), [](const Monitor& m) { return m.primary; });
  const Rect& r = (primary != list.end() ? *primary : list.front()).bounds;
  return Point{saturate(i64{r.x} + r.w / 2), saturate(i64{r.y} + r.h / 2)};
}

std::optional<Rect> Layout::nearest_monitor(const std::string& machine, std::int32_t x, std::int32_t y) const {
  return nearest_of(monitors(machine), x, y);
}

// An edge is outer when no other monitor lies past it with some rows or columns in common. The two
// need not touch: a monitor across a gap still makes the edge an inner one.
bool Layout::is_outer_edge(const std::string& machine, const Rect& r, Edge e) const {
  const i64 rx = r.x, ry = r.y, rr = right_of(r), rb = bottom_of(r);
  for (const Monitor& mon : monitors(machine)) {
    const Rect& m = mon.bounds;
    if (m == r) continue;
    const i64 mr = right_of(m), mb = bottom_of(m);
    // Ranges that only touch do not overlap: with r on rows 0 to 1079 and a monitor starting at
    // row 1080, the test is 1080 < 1080, false.
    const bool rows_overlap = m.y < rb && ry < mb;
    const bool cols_overlap = m.x < rr && rx < mr;
    bool beyond = false;
    switch (e) {
      case Edge::Left:
        beyond = mr <= rx && rows_overlap;
        break;
      case Edge::Right:
        beyond = m.x >= rr && rows_overlap;
        break;
      case Edge::Top:
        beyond = mb <= ry && cols_overlap;
        break;
      case Edge::Bottom:
        beyond = m.y >= rb && cols_overlap;
        break;
    }
    if (beyond) return false;
  }
  return true;
}

std::optional<std::string> Layout::neighbour(const std::string& machine, Edge e) const {
  const auto it = neighbours_.find(MachineEdge{machine, e});
  if (it == neighbours_.end()) return std::nullopt;
  return it->second;
}

std::optional<Point> Layout::map_crossing(const std::string& from, Edge e, std::int32_t x, std::int32_t y,
                                          const std::string& to) const {
  const auto a = bounds(from);
  const auto b = bounds(to);
  if (!a || !b) return std::nullopt;
  const auto list = monitors(to);

  if (e == Edge::Left || e == Edge::Right) {
    const double t = fraction(y, a->y, a->h);
    // With y at 540 of 1080 rows, t is 0.5; on a target 1440 rows high, 1439 * 0.5 = 719.5 rounds
    // to 720. Scaling by b->h - 1 keeps k on the last row at most.
    const std::int32_t k = round_saturated(static_cast<double>(b->h - 1) * t);
    const std::int32_t ny = saturate(i64{b->y} + k);
    std::optional<Rect> entry;
    for (const Monitor& m : list) {
      if (!(m.bounds.y <= ny && ny < bottom_of(m.bounds))) continue;
      // Going right, the pointer enters from the left, so the leftmost monitor on row ny wins;
      // going left, the one reaching furthest right.
      const bool better = !entry || (e == Edge::Right ? m.bounds.x < entry->x : right_of(m.bounds) > right_of(*entry));
      if (better) entry = m.bounds;
    }
    if (!entry) {
      // Row ny lies in a gap, so take the monitor nearest to it on the entry side. With rows
      // 0-1079 and 1500-2579 in one column, row 1200 is 121 from the first and 300 from the
      // second, and clamp_into then gives 1079.
      const i64 px = e == Edge::Right ? i64{b->x} : i64{b->x} + b->w - 1;
      entry = nearest_of(list, px, ny);
    }
    if (!entry) return std::nullopt;
    const std::int32_t ex = e == Edge::Right ? entry->x : saturate(right_of(*entry) - 1);
    return Point{ex, clamp_into(ny, entry->y, entry->h)};
  }

  // Top and bottom crossings work the same way with the axes swapped: the column is scaled, and
  // the topmost or lowest-reaching monitor is entered.
  const double t = fraction(x, a->x, a->w);
  const std::int32_t k = round_saturated(static_cast<double>(b->w - 1) * t);
  const std::int32_t nx = saturate(i64{b->x} + k);
  std::optional<Rect> entry;
  for (const Monitor& m : list) {
    if (!(m.bounds.x <= nx && nx < right_of(m.bounds))) continue;
    const bool better = !entry || (e == Edge::Bottom ? m.bounds.y < entry->y : bottom_of(m.bounds) > bottom_of(*entry));
    if (better) entry = m.bounds;
  }
  if (!entry) {
    const i64 py = e == Edge::Bottom ? i64{b->y} : i64{b->y} + b->h - 1;
    entry = nearest_of(list, nx, py);
  }
  if (!entry) return std::nullopt;
  const std::int32_t ey = e == Edge::Bottom ? entry->y : saturate(bottom_of(*entry) - 1);
  return Point{clamp_into(nx, entry->x, entry->w), ey};
}

}  // namespace corvane
