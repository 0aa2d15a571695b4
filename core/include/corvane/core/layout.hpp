// The server's model of every machine's monitors and of which machine lies beyond
// which edge of which other. Pure geometry: no I/O, no failures; a query without an
// answer returns nullopt.
//
// Monitor lists are checked when they are set (set_monitors). Peers may report
// anything, so a monitor is dropped, in list order, when
//   - its width or height is below 1, or
//   - its right limit x + w or bottom limit y + h lies beyond the 32-bit range, or
//   - adding it to the monitors kept so far would give the machine a bounding box
//     whose width or height (greatest right limit minus least x, and likewise for
//     rows) does not fit in a signed 32-bit integer.
// Earlier monitors therefore win over later ones. Every monitor held afterwards has
// at least one column and one row, and every sum or difference the queries form
// fits in 32 bits; the rest is computed in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/core/point.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

// Key of the neighbour table: leaving `machine` over `edge`.
struct MachineEdge {
  std::string machine;
  Edge edge = Edge::Left;
  bool operator==(const MachineEdge&) const = default;
};

struct MachineEdgeHash {
  std::size_t operator()(const MachineEdge& k) const noexcept {
    return std::hash<std::string>{}(k.machine) * 31 + static_cast<std::size_t>(k.edge);
  }
};

// (x, y) when a monitor holds it, else the nearest point of the monitor with the
// least Manhattan distance (the first on ties). Monitors narrower or lower than one
// pixel are passed over; without any other monitor (x, y) comes back unchanged.
Point clamp_to_monitors(std::span<const Monitor> monitors, std::int32_t x, std::int32_t y);

class Layout {
 public:
  using MonitorMap = std::unordered_map<std::string, std::vector<Monitor>>;
  using NeighbourMap = std::unordered_map<MachineEdge, std::string, MachineEdgeHash>;

  Layout() = default;

  // The links of the server section, in file order; never any monitors.
  static Layout from_config(const Config& config);

  // Leaving `from` over `edge` enters `to`; the reverse direction is added only when
  // no entry for it exists yet.
  void add_link(const std::string& from, Edge edge, const std::string& to);
  void add_link(const Link& link) { add_link(link.from, link.edge, link.to); }

  // Inserts the machine or replaces its whole list, dropping monitors that break
  // the rules in the header comment. Links are untouched.
  void set_monitors(const std::string& machine, std::vector<Monitor> monitors);
  void remove_machine(const std::string& machine);

  // The machine's monitors as kept (empty when unknown).
  std::span<const Monitor> monitors(const std::string& machine) const;
  const MonitorMap& machine_monitors() const { return machine_monitors_; }
  const NeighbourMap& neighbours() const { return neighbours_; }

  // The first monitor that contains (x, y).
  std::optional<Rect> monitor_at(const std::string& machine, std::int32_t x, std::int32_t y) const;
  // The smallest rectangle holding all monitors.
  std::optional<Rect> bounds(const std::string& machine) const;
  // Centre of the first primary monitor, else of the first monitor (halves truncated).
  std::optional<Point> primary_centre(const std::string& machine) const;
  // The monitor with the least Manhattan distance to (x, y); the first on ties.
  std::optional<Rect> nearest_monitor(const std::string& machine, std::int32_t x, std::int32_t y) const;
  // Whether edge `e` of rectangle `r` leads off the machine: true unless another
  // monitor lies wholly beyond `e` and overlaps r's span along it. True without monitors.
  bool is_outer_edge(const std::string& machine, const Rect& r, Edge e) const;
  std::optional<std::string> neighbour(const std::string& machine, Edge e) const;
  // Where the cursor enters `to` after leaving `from` over `e` at (x, y): the
  // position along the edge is carried over proportionally between the two
  // machines' bounding boxes, onto the entry monitor's side facing `from`.
  std::optional<Point> map_crossing(const std::string& from, Edge e, std::int32_t x, std::int32_t y,
                                    const std::string& to) const;

 private:
  MonitorMap machine_monitors_;
  NeighbourMap neighbours_;
};

}  // namespace corvane
