/*
 * Checks the conversions between the grid of computers and the neighbour links of a configuration,
 * and the searches for a free or isolated cell. Touching cells become links, and links become a
 * grid by walking outward from the server at (0, 0). Since cells that touch turn into links at the
 * next save, a computer must not be placed beside one it has no link with. The tests are mainly
 * tables of input and expected result, plus one run over pseudo-random links.
 */
#include "document/layout_grid.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/core/layout.hpp"
#include "printers.hpp"

namespace corvane::settings {
namespace {

using Grid = std::vector<ScreenPos>;
using Links = std::vector<Link>;
constexpr Edge L = Edge::Left, R = Edge::Right, T = Edge::Top, B = Edge::Bottom;

// y grows downward, so (0, 1) lies below (0, 0). Links are stated from the left or upper cell,
// which leaves only Right and Bottom in the results. Byte order puts Zeta before alpha because 'Z'
// is 0x5A and 'a' is 0x61. In the last row, 2147483647 + 1 wrapped to 32 bits would land on b's
// column and invent a link.
TEST(LinksFromGrid, AdjacentPairsFromTheLeftOrUpperCell) {
  const struct {
    const char* what;
    Grid grid;
    Links want;
  } cases[] = {
      {"empty", {}, {}},
      {"one cell", {{"desk", 0, 0}}, {}},
      {"right and below, sorted by to",
       {{"desk", 0, 0}, {"tablet", 0, 1}, {"laptop", 1, 0}},
       {{"desk", R, "laptop"}, {"desk", B, "tablet"}}},
      {"never turned around", {{"b", 0, 0}, {"a", 1, 0}}, {{"b", R, "a"}}},
      {"same name adjacent", {{"pc", 0, 0}, {"pc", 1, 0}}, {}},
      {"diagonal and far", {{"a", 0, 0}, {"b", 1, 1}, {"c", 2, 0}, {"d", -1, -1}}, {}},
      {"sorted by from in byte order",
       {{"alpha", 0, 1}, {"Zeta", 0, 0}, {"pc2", 5, 5}, {"pc", 4, 5}},
       {{"Zeta", B, "alpha"}, {"pc", R, "pc2"}}},
      {"negative cells", {{"x", -3, -2}, {"y", -2, -2}, {"z", -3, -1}}, {{"x", R, "y"}, {"x", B, "z"}}},
      {"equal names keep the walk order", {{"a", 0, 0}, {"b", 1, 0}, {"b", 0, 1}}, {{"a", R, "b"}, {"a", B, "b"}}},
      {"no overflow at the edge of the range", {{"a", 2147483647, 0}, {"b", -2147483647 - 1, 0}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(links_from_grid(c.grid), c.want) << c.what;
}

TEST(GridFromLinks, WalksFromTheServerAndPlacesTheRestWhereTheyTouchNothing) {
  // In the D and E row, A is at (1, 0) and C at (0, 1), so both D and E would want (1, 1). There D
  // would touch C and E would touch A, so each goes to an isolated cell instead: D to (-2, 0),
  // then E to (3, 0). In the square of four the same cell is fine, because D is linked to both A
  // and C.
  const struct {
    const char* what;
    Links links;
    Grid want;
  } cases[] = {
      {"no links", {}, {{"S", 0, 0}}},
      {"followed backwards", {{"laptop", R, "S"}}, {{"S", 0, 0}, {"laptop", -1, 0}}},
      // A is no longer the server's right neighbour (the main program follows B):
      // it is placed apart, not under the server.
      {"a later link replaces the entry", {{"S", R, "A"}, {"S", R, "B"}}, {{"S", 0, 0}, {"B", 1, 0}, {"A", -2, 0}}},
      // D would sit right of C and E under A, links nobody made: both are placed apart.
      {"a cell that would touch an unlinked computer is not used",
       {{"S", R, "A"}, {"S", B, "C"}, {"A", B, "D"}, {"C", R, "E"}},
       {{"S", 0, 0}, {"A", 1, 0}, {"C", 0, 1}, {"D", -2, 0}, {"E", 3, 0}}},
      // A group linked only among itself keeps its own links, apart from the server.
      {"unlinked group walked from its first name",
       {{"y", R, "x"}, {"x", T, "w"}},
       {{"S", 0, 0}, {"w", 2, 0}, {"x", 2, 1}, {"y", 1, 1}}},
      {"a group member that fits nowhere stays apart",
       {{"a", R, "S"}, {"b", R, "a"}, {"p", L, "q"}},
       {{"S", 0, 0}, {"a", -1, 0}, {"b", -2, 0}, {"p", 2, 0}, {"q", 1, -1}}},
      {"all four directions",
       {{"S", L, "l"}, {"S", R, "r"}, {"S", T, "t"}, {"S", B, "b"}},
       {{"S", 0, 0}, {"l", -1, 0}, {"r", 1, 0}, {"t", 0, -1}, {"b", 0, 1}}},
      {"a square of four",
       {{"S", R, "A"}, {"S", B, "C"}, {"A", B, "D"}, {"C", R, "D"}},
       {{"S", 0, 0}, {"A", 1, 0}, {"C", 0, 1}, {"D", 1, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(grid_from_links("S", c.links), c.want) << c.what;
}

// Whatever links a file holds, the grid built from them yields only links the file has
// (in one direction or the other), so a save adds none the user did not make.
TEST(GridFromLinks, ItsLinksAreAlwaysLinksOfTheFile) {
  const std::vector<std::string> names{"S", "a", "b", "c", "d", "e", "f"};
  // The fixed start value gives the same 500 link lists on each run, so a failing round number can
  // be reproduced.
  std::uint32_t random = 12345;
  auto next = [&](std::uint32_t n) {
    random = random * 1103515245u + 12345u;
    // The upper 16 bits are used because the low bits of a generator modulo a power of two repeat
    // after very few steps.
    return (random >> 16) % n;
  };
  for (int round = 0; round < 500; ++round) {
    Links links;
    const std::uint32_t count = next(9);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::string& from = names[next(7)];
      const std::string& to = names[next(7)];
      // A link from a computer to itself is skipped, so a round may hold fewer links than count,
      // down to none. The cast relies on the four edges being numbered 0 to 3.
      if (from != to) links.push_back({from, static_cast<Edge>(next(4)), to});
    }
    Layout table;
    for (const Link& l : links) table.add_link(l);
    const Grid grid = grid_from_links("S", links);
    for (const Link& made : links_from_grid(grid)) {
      // The grid states links only as Right or Bottom, while the file may hold the reverse. A file
      // link S Left a comes back as a Right S, which the table confirms only when asked for the
      // Left neighbour of S.
      const Edge back = opposite(made.edge);
      EXPECT_TRUE(table.neighbour(made.from, made.edge) == made.to || table.neighbour(made.to, back) == made.from)
          << "round " << round << ": " << made.from << " " << static_cast<int>(made.edge) << " " << made.to;
    }
    // Every computer of the file gets exactly one cell.
    for (const Link& l : links) {
      for (const std::string& n : {l.from, l.to})
        EXPECT_EQ(std::count_if(grid.begin(), grid.end(), [&](const ScreenPos& p) { return p.name == n; }), 1) << n;
    }
  }
}

TEST(GridFromLinks, RoundTripThroughLinks) {
  // Equality includes the order of the cells, so the grid is written as the walk produces it: S,
  // then its neighbours a and c, and only then b, which is reached through a.
  const Grid grid{{"S", 0, 0}, {"a", 1, 0}, {"c", 0, -1}, {"b", 1, 1}};  // in walk order
  EXPECT_EQ(grid_from_links("S", links_from_grid(grid)), grid);
}

TEST(FreeLayoutSlot, SearchOrder) {
  // The 35 cells of the 7 x 5 area: nearer rows first, within a distance nearer columns first,
  // right before left, and the upper row before the lower.
  const std::vector<std::pair<int, int>> order{
      {0, 0},  {1, 0},   {-1, 0}, {2, 0},   {-2, 0}, {3, 0},   {-3, 0}, {0, -1},  {0, 1},  {1, -1},  {1, 1}, {-1, -1},
      {-1, 1}, {2, -1},  {2, 1},  {-2, -1}, {-2, 1}, {3, -1},  {3, 1},  {-3, -1}, {-3, 1}, {0, -2},  {0, 2}, {1, -2},
      {1, 2},  {-1, -2}, {-1, 2}, {2, -2},  {2, 2},  {-2, -2}, {-2, 2}, {3, -2},  {3, 2},  {-3, -2}, {-3, 2}};
  // Column 4 and row 3 lie just outside the area, so these two must not change the search.
  Grid grid{{"outside", 4, 0}, {"far", 0, 3}};
  for (const auto& [x, y] : order) {
    auto slot = free_layout_slot(grid);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->first, x);
    EXPECT_EQ(slot->second, y);
    // Taking the cell just returned forces the next call on to the next entry of the order.
    grid.push_back({"", x, y});  // any name blocks the cell
  }
  EXPECT_FALSE(free_layout_slot(grid).has_value());
  // Unlike the isolated search below, this one accepts a cell that touches a computer.
  EXPECT_EQ(free_layout_slot({{"S", 0, 0}}), std::make_pair(1, 0));
  EXPECT_EQ(free_layout_slot({{"S", 0, 0}, {"a", 1, 0}, {"b", -1, 0}}), std::make_pair(2, 0));
}

TEST(IsolatedLayoutSlot, AFreeCellWithNothingBesideAboveOrBelowIt) {
  using Cell = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(isolated_layout_slot({}), Cell(0, 0));
  // (1, 0) and (-1, 0) are free but touch S, so the search moves on to (2, 0).
  EXPECT_EQ(isolated_layout_slot({{"S", 0, 0}}), Cell(2, 0));
  EXPECT_EQ(isolated_layout_slot({{"S", 0, 0}, {"a", 2, 0}}), Cell(-2, 0));
  // Diagonal cells do not touch.
  EXPECT_EQ(isolated_layout_slot(
                {{"S", 0, 0}, {"a", 2, 0}, {"b", -2, 0}, {"c", 3, 1}, {"d", -3, 1}, {"e", 0, -2}, {"f", 0, 2}}),
            Cell(1, -1));
  // With no such cell in the 7 x 5 area: two rows below it, one cell apart, then the
  // next row but one.
  Grid full;
  for (int y = -2; y <= 2; ++y)
    for (int x = -3; x <= 3; ++x) full.push_back({"x", x, y});
  // The area ends at row 2, so row 4 leaves row 3 empty between them. Row 4 then takes columns -3,
  // -1, 1 and 3 before the search moves to row 6.
  EXPECT_EQ(isolated_layout_slot(full), Cell(-3, 4));
  full.push_back({"n", -3, 4});
  EXPECT_EQ(isolated_layout_slot(full), Cell(-1, 4));
  full.push_back({"o", -1, 4});
  full.push_back({"p", 1, 4});
  full.push_back({"q", 3, 4});
  EXPECT_EQ(isolated_layout_slot(full), Cell(-3, 6));
}

TEST(UnreachableComputers, ThoseNoChainOfNeighboursJoinsToThisOne) {
  using Names = std::vector<std::string>;
  // Reachability belongs to the name, not the cell: a at (3, 0) counts as joined because its other
  // cell (1, 0) is beside desk. Results follow grid order with a name listed once, and are empty
  // when this computer has no cell.
  const struct {
    const char* what;
    Grid grid;
    Names want;
  } cases[] = {
      {"this computer alone", {{"desk", 0, 0}}, {}},
      {"a chain", {{"desk", 0, 0}, {"a", 1, 0}, {"b", 1, 1}, {"c", 0, 1}}, {}},
      {"diagonal and apart, in grid order", {{"c", 3, 0}, {"desk", 0, 0}, {"a", 1, 1}}, {"c", "a"}},
      {"a pair of their own", {{"desk", 0, 0}, {"a", 2, 0}, {"b", 3, 0}}, {"a", "b"}},
      {"a computer on two cells, one beside this one", {{"desk", 0, 0}, {"a", 3, 0}, {"a", 1, 0}}, {}},
      {"a name twice, both apart: once", {{"desk", 0, 0}, {"a", 3, 0}, {"a", -3, 0}}, {"a"}},
      {"this computer is not on the grid", {{"a", 0, 0}, {"b", 2, 0}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(unreachable_computers(c.grid, "desk"), c.want) << c.what;
}

}  // namespace
}  // namespace corvane::settings
