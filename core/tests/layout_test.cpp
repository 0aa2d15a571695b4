/*
 * Exercises Layout, which knows what machine lies beyond an edge, where a machine's monitors are,
 * and where a point leaving one machine enters another. Links and monitors are set independently:
 * add_link feeds neighbour, while set_monitors feeds the geometric queries. Rectangles are
 * half-open, so a monitor at 0 with width 100 holds columns 0 to 99, and many of the expected
 * numbers follow from that. The last tests use 32-bit limits: set_monitors filters the list on
 * entry, and the queries must then stay free of overflow on what it kept.
 */
#include "corvane/core/layout.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "monitor_of.hpp"

namespace corvane {
namespace {

constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();

using testing::mon;

// A layout of one machine without links. set_monitors filters the list, so the result can hold
// fewer monitors than were given.
Layout with(const std::string& machine, std::vector<Monitor> monitors) {
  Layout l;
  l.set_monitors(machine, std::move(monitors));
  return l;
}

TEST(Layout, LinksAddReverseOnlyWhenAbsent) {
  struct Case {
    std::vector<Link> links;
    std::string b_left;
  };
  // In the second case b's left side already leads to a, so the link from c adds no reverse. In
  // the third the automatic reverse to a is replaced by the explicit link to c. In the fourth the
  // explicit link comes first and the later reverse leaves it alone.
  const std::vector<Case> cases = {
      {{{"a", Edge::Right, "b"}}, "a"},
      {{{"a", Edge::Right, "b"}, {"c", Edge::Right, "b"}}, "a"},
      {{{"a", Edge::Right, "b"}, {"b", Edge::Left, "c"}}, "c"},
      {{{"b", Edge::Left, "c"}, {"a", Edge::Right, "b"}}, "c"},
  };
  for (const auto& c : cases) {
    Layout l;
    for (const auto& link : c.links) l.add_link(link.from, link.edge, link.to);
    EXPECT_EQ(l.neighbour("b", Edge::Left), c.b_left);
    EXPECT_EQ(l.neighbour("a", Edge::Right), "b");
  }
}

TEST(Layout, FromConfigTakesServerLinksOnly) {
  Config cfg;
  cfg.name = "a";
  EXPECT_TRUE(Layout::from_config(cfg).neighbours().empty());
  cfg.server = ServerConfig{};
  // The second link replaces where a's top leads, but the reverse made for the first one stays. So
  // b's bottom still leads to a, although a no longer leads to b.
  cfg.server->links = {{"a", Edge::Top, "b"}, {"a", Edge::Top, "c"}};
  // Screen positions in the config are not monitors: machine_monitors stays empty until
  // set_monitors is called.
  cfg.server->screens = {{"a", 0, 0}};
  const Layout l = Layout::from_config(cfg);
  EXPECT_EQ(l.neighbour("a", Edge::Top), "c");
  EXPECT_EQ(l.neighbour("b", Edge::Bottom), "a");
  EXPECT_EQ(l.neighbour("c", Edge::Bottom), "a");
  EXPECT_EQ(l.neighbour("a", Edge::Bottom), std::nullopt);
  EXPECT_TRUE(l.machine_monitors().empty());
}

TEST(Layout, LinksOutliveMachines) {
  Layout l;
  l.add_link("a", Edge::Right, "b");
  l.set_monitors("b", {mon(0, 0, 10, 10)});
  l.remove_machine("b");
  // Removing a machine that was never set does nothing.
  l.remove_machine("never");
  EXPECT_EQ(l.neighbour("a", Edge::Right), "b");
  EXPECT_FALSE(l.bounds("b"));
}

// An edge is inner when another monitor lies beyond it and shares part of its span; how far away
// it is does not matter, and touching at a corner is not enough. The rectangle need not belong to
// the machine's list, as the last case shows.
TEST(Layout, OuterEdges) {
  struct Case {
    std::vector<Monitor> monitors;
    Rect r;
    Edge edge;
    bool outer;
  };
  const Monitor first = mon(0, 0, 1920, 1080);
  const std::vector<Case> cases = {
      {{first, mon(1920, 0, 1920, 1080)}, first.bounds, Edge::Right, false},
      {{first, mon(1920, 0, 1920, 1080)}, first.bounds, Edge::Left, true},
      {{first, mon(1920, 0, 1920, 1080)}, first.bounds, Edge::Top, true},
      {{first, mon(1920, 0, 1920, 1080)}, first.bounds, Edge::Bottom, true},
      {{first, mon(1920, 0, 1920, 1080)}, Rect{1920, 0, 1920, 1080}, Edge::Right, true},
      {{first, mon(1920, 0, 1920, 1080)}, Rect{1920, 0, 1920, 1080}, Edge::Left, false},
      {{first, mon(2000, 0, 1920, 1080)}, first.bounds, Edge::Right, false},    // a gap still counts
      {{first, mon(1920, 1080, 1920, 1080)}, first.bounds, Edge::Right, true},  // corner only
      {{first, mon(0, 1080, 1920, 1080)}, first.bounds, Edge::Bottom, false},
      {{first, mon(0, -1080, 1920, 1080)}, first.bounds, Edge::Top, false},
      {{first, first}, first.bounds, Edge::Right, true},  // exact duplicates ignore each other
      {{first, first}, first.bounds, Edge::Left, true},
      {{}, first.bounds, Edge::Left, true},
  };
  for (const auto& c : cases) {
    const Layout l = with("m", c.monitors);
    EXPECT_EQ(l.is_outer_edge("m", c.r, c.edge), c.outer) << edge_name(c.edge) << " of " << c.r.x << "," << c.r.y;
  }
}

TEST(Layout, BoundsCentreAndMonitorAt) {
  const Layout l = with("m", {mon(-1920, 0, 1920, 1080), mon(0, 0, 2560, 1440)});
  // The box runs from -1920 to 2560, which makes it 4480 wide, and takes the greater height of
  // 1440.
  EXPECT_EQ(l.bounds("m"), (Rect{-1920, 0, 4480, 1440}));
  EXPECT_EQ(l.primary_centre("m"), (Point{-960, 540}));  // no primary: the first monitor

  // With two primaries the earlier one counts: 100 + 200 / 2 = 200 across and 100 / 2 = 50 down.
  const Layout p = with("m", {mon(0, 0, 100, 100), mon(100, 0, 200, 100, true), mon(300, 0, 10, 10, true)});
  EXPECT_EQ(p.primary_centre("m"), (Point{200, 50}));

  // Half of the odd width is cut to a whole number before it is added: 1919 / 2 = 959, and -1919 +
  // 959 = -960.
  EXPECT_EQ(with("m", {mon(-1919, 0, 1919, 1080)}).primary_centre("m"), (Point{-960, 540}));

  // Column -1 and row 1079 are the last ones of the left monitor. One row further down is no
  // monitor, although the box around both reaches row 1439.
  EXPECT_EQ(l.monitor_at("m", -1, 1079), (Rect{-1920, 0, 1920, 1080}));
  EXPECT_EQ(l.monitor_at("m", 0, 1439), (Rect{0, 0, 2560, 1440}));
  EXPECT_EQ(l.monitor_at("m", -1, 1080), std::nullopt);
  EXPECT_EQ(l.monitor_at("m", 2560, 0), std::nullopt);
}

TEST(Layout, NearestMonitor) {
  // The last column of the first monitor is 99, and distances are measured to it, not to the limit
  // 100: from 149 it is 50 to the left and 201 - 149 = 52 to the right.
  const Layout l = with("m", {mon(0, 0, 100, 100), mon(201, 0, 100, 100)});
  EXPECT_EQ(l.nearest_monitor("m", 250, 50), (Rect{201, 0, 100, 100}));  // inside
  EXPECT_EQ(l.nearest_monitor("m", 149, 50), (Rect{0, 0, 100, 100}));    // 50 against 52
  EXPECT_EQ(l.nearest_monitor("m", 150, 50), (Rect{0, 0, 100, 100}));    // 51 each: the earlier one
  // Both monitors are 401 rows away from row 500, so the columns decide: 50 to the right against
  // 52 to the left.
  EXPECT_EQ(l.nearest_monitor("m", 151, 500), (Rect{201, 0, 100, 100}));
}

TEST(ClampToMonitors, ThePointOrTheNearestPointOfTheNearestMonitor) {
  // The right monitor covers columns 1920 to 3199 and rows 0 to 1023. For (2000, 1050) it is 27
  // rows away, while the left one is 81 columns away, so the point moves up rather than sideways.
  const std::vector<Monitor> two = {mon(0, 0, 1920, 1080), mon(1920, 0, 1280, 1024)};
  struct Case {
    std::vector<Monitor> monitors;
    Point in, out;
  };
  const Case cases[] = {
      {two, {100, 200}, {100, 200}},
      {two, {2000, 1000}, {2000, 1000}},
      {two, {2000, 1050}, {2000, 1023}},  // under the lower right monitor: its bottom row
      {two, {MAX, MAX}, {3199, 1023}},
      {two, {MIN, MIN}, {0, 0}},
      {two, {-5, 500}, {0, 500}},
      {{mon(-1920, -200, 1920, 1080)}, {MIN, 0}, {-1920, 0}},
      // Monitors without a pixel are passed over; without any the point stays.
      {{mon(0, 0, 0, 1080), mon(100, 100, 10, 10)}, {0, 0}, {100, 100}},
      {{}, {MAX, MIN}, {MAX, MIN}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clamp_to_monitors(c.monitors, c.in.x, c.in.y), c.out) << c.in.x << "," << c.in.y;
}

TEST(Layout, MachineWithoutMonitorsAnswersNone) {
  Layout l = with("full", {mon(0, 0, 100, 100)});
  l.set_monitors("empty", {});
  // A machine set with an empty list and one never set must give the same answers.
  for (const std::string name : {"empty", "unknown"}) {
    EXPECT_FALSE(l.monitor_at(name, 0, 0));
    EXPECT_FALSE(l.bounds(name));
    EXPECT_FALSE(l.primary_centre(name));
    EXPECT_FALSE(l.nearest_monitor(name, 0, 0));
    // With no monitor to lie beyond it, an edge counts as outer even for a machine nobody knows.
    EXPECT_TRUE(l.is_outer_edge(name, Rect{0, 0, 100, 100}, Edge::Right));
    // A crossing needs monitors at both ends, so it is tried with the bare machine first as the
    // source and then as the target.
    EXPECT_FALSE(l.map_crossing(name, Edge::Right, 0, 0, "full"));
    EXPECT_FALSE(l.map_crossing("full", Edge::Right, 99, 0, name));
  }
}

TEST(Layout, MapCrossing) {
  struct Case {
    std::vector<Monitor> target;
    Edge edge;
    std::int32_t x, y;
    Point entry;
  };
  const std::vector<Monitor> wide = {mon(0, 0, 2560, 1440)};
  const std::vector<Monitor> small = {mon(0, 0, 1280, 1024)};
  // The box around the two covers columns -1280 to 1919 and rows 0 to 1079, but the second monitor
  // ends at row 1023. Which monitor is entered from the left therefore depends on the scaled row.
  const std::vector<Monitor> pair = {mon(0, 0, 1920, 1080), mon(-1280, 0, 1280, 1024)};
  // Staggered: rows 500 .. 599 of the box belong to no monitor.
  const std::vector<Monitor> staggered = {mon(0, 0, 1000, 500), mon(1000, 600, 1000, 500)};
  const std::vector<Case> cases = {
      {wide, Edge::Right, 1919, 0, {0, 0}},
      {wide, Edge::Right, 1919, 540, {0, 720}},    // 719.5 rounds up
      {wide, Edge::Right, 1919, 1079, {0, 1438}},  // 1437.67
      {wide, Edge::Left, 0, 0, {2559, 0}},
      {wide, Edge::Left, 0, 540, {2559, 720}},
      {wide, Edge::Left, 0, 1079, {2559, 1438}},
      {small, Edge::Bottom, 959, 1079, {639, 0}},
      {small, Edge::Bottom, 960, 1079, {640, 0}},
      {small, Edge::Bottom, 1919, 1079, {1278, 0}},
      {small, Edge::Top, 960, 0, {640, 1023}},
      {pair, Edge::Right, 1919, 500, {-1280, 500}},   // both hold row 500: least x
      {pair, Edge::Right, 1919, 1051, {0, 1050}},     // ny 1050: only the first holds it
      {pair, Edge::Left, 0, 500, {1919, 500}},        // greatest right limit
      {staggered, Edge::Right, 1919, 540, {0, 499}},  // ny 550: nearest to (0, 550)
      {staggered, Edge::Left, 0, 540, {1999, 600}},   // nearest to (1999, 550)
      {{mon(0, 0, 1920, 1080)}, Edge::Right, 1919, 1079, {0, 1078}},
  };
  for (const auto& c : cases) {
    // No link joins the two machines: map_crossing works from the monitors alone, and the caller
    // names the target.
    Layout l = with("from", {mon(0, 0, 1920, 1080)});
    l.set_monitors("to", c.target);
    EXPECT_EQ(l.map_crossing("from", c.edge, c.x, c.y, "to"), c.entry)
        << edge_name(c.edge) << " at " << c.x << "," << c.y;
  }
}

// A monitor is kept if its width and height are at least 1, its right and bottom limits do not
// pass MAX, and the box around it and those already kept stays within MAX in both directions. The
// list is judged in order, so earlier monitors win. In the last case the box would run from -1 to
// MAX, one column too many.
TEST(Layout, HostileMonitorListsAreFiltered) {
  struct Case {
    std::vector<Monitor> given;
    std::vector<Monitor> kept;
  };
  const std::vector<Case> cases = {
      {{mon(0, 0, 0, 1080), mon(0, 0, 1920, 0), mon(0, 0, -5, 10), mon(0, 0, 10, MIN)}, {}},
      {{mon(MAX - 10, 0, 11, 10), mon(MAX - 10, 0, 10, 10)}, {mon(MAX - 10, 0, 10, 10)}},
      {{mon(0, MAX, 10, 1), mon(0, MAX - 1, 10, 1)}, {mon(0, MAX - 1, 10, 1)}},
      {{mon(MIN, MIN, MAX, MAX)}, {mon(MIN, MIN, MAX, MAX)}},
      // The second would stretch the box past 32 bits; the third still fits.
      {{mon(MIN, 0, 10, 10), mon(MAX - 10, 0, 10, 10), mon(-100, 0, 10, 10)},
       {mon(MIN, 0, 10, 10), mon(-100, 0, 10, 10)}},
      {{mon(0, MIN, 10, 10), mon(0, 0, 10, MAX)}, {mon(0, MIN, 10, 10)}},
      {{mon(-1, 0, MAX, 1), mon(0, 0, MAX, 1)}, {mon(-1, 0, MAX, 1)}},
  };
  for (const auto& c : cases) {
    const Layout l = with("m", c.given);
    const auto kept = l.monitors("m");
    EXPECT_EQ(std::vector<Monitor>(kept.begin(), kept.end()), c.kept);
  }
}

// Every query on extreme but admitted monitors, at extreme points: UBSan aborts on
// any overflow.
TEST(Layout, ExtremeGeometryStaysDefined) {
  // The fourth list spans a box exactly MAX wide, the widest that is admitted.
  const std::vector<std::vector<Monitor>> lists = {
      {mon(MAX - 10, MAX - 10, 10, 10, true)},
      {mon(MIN, MIN, 1, 1)},
      {mon(MIN, MIN, MAX, MAX), mon(-1, -1, 1, 1)},
      {mon(MIN, 0, 10, 10), mon(MIN + MAX - 10, 0, 10, 10)},
      {mon(0, 0, MAX, MAX)},
  };
  const std::vector<std::int32_t> points = {MIN, MIN + 1, -1, 0, 1, MAX - 11, MAX - 1, MAX};
  for (const auto& a : lists) {
    for (const auto& b : lists) {
      Layout l;
      l.set_monitors("a", a);
      l.set_monitors("b", b);
      // If the filter had emptied the list, the queries would return early and the loops would
      // test nothing.
      ASSERT_TRUE(l.bounds("a"));
      for (const auto x : points) {
        for (const auto y : points) {
          (void)l.monitor_at("a", x, y);
          (void)l.nearest_monitor("a", x, y);
          for (const Edge e : {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom}) {
            (void)l.is_outer_edge("a", a.front().bounds, e);
            (void)l.is_outer_edge("a", Rect{x, y, MAX, MAX}, e);
            // The point may lie far outside the source's monitors; the entry must still fall on a
            // pixel of the target.
            const auto p = l.map_crossing("a", e, x, y, "b");
            ASSERT_TRUE(p);
            EXPECT_TRUE(l.monitor_at("b", p->x, p->y)) << "entry lies on a monitor";
          }
        }
      }
      (void)l.primary_centre("a");
    }
  }
}

}  // namespace
}  // namespace corvane
