#include "document/layout_grid.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printers.hpp"

namespace corvane::settings {
namespace {

using Grid = std::vector<ScreenPos>;
using Links = std::vector<Link>;
constexpr Edge L = Edge::Left, R = Edge::Right, T = Edge::Top, B = Edge::Bottom;

TEST(LinksFromGrid, AdjacentPairsFromTheLeftOrUpperCell) {
  const struct {
    const char* what;
    Grid grid;
    Links want;
  } cases[] = {
      {"empty", {}, {}},
      {"one cell", {{"desk", 0, 0}}, {}},
      {"right and below, sorted by to", {{"desk", 0, 0}, {"tablet", 0, 1}, {"laptop", 1, 0}},
       {{"desk", R, "laptop"}, {"desk", B, "tablet"}}},
      {"never turned around", {{"b", 0, 0}, {"a", 1, 0}}, {{"b", R, "a"}}},
      {"same name adjacent", {{"pc", 0, 0}, {"pc", 1, 0}}, {}},
      {"diagonal and far", {{"a", 0, 0}, {"b", 1, 1}, {"c", 2, 0}, {"d", -1, -1}}, {}},
      {"sorted by from in byte order", {{"alpha", 0, 1}, {"Zeta", 0, 0}, {"pc2", 5, 5}, {"pc", 4, 5}},
       {{"Zeta", B, "alpha"}, {"pc", R, "pc2"}}},
      {"negative cells", {{"x", -3, -2}, {"y", -2, -2}, {"z", -3, -1}}, {{"x", R, "y"}, {"x", B, "z"}}},
      {"equal names keep the walk order", {{"a", 0, 0}, {"b", 1, 0}, {"b", 0, 1}}, {{"a", R, "b"}, {"a", B, "b"}}},
      {"no overflow at the edge of the range", {{"a", 2147483647, 0}, {"b", -2147483647 - 1, 0}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(links_from_grid(c.grid), c.want) << c.what;
}

TEST(GridFromLinks, WalksFromTheServerThenARowBelow) {
  const struct {
    const char* what;
    Links links;
    Grid want;
  } cases[] = {
      {"no links", {}, {{"S", 0, 0}}},
      {"followed backwards", {{"laptop", R, "S"}}, {{"S", 0, 0}, {"laptop", -1, 0}}},
      {"a later link replaces the entry", {{"S", R, "A"}, {"S", R, "B"}}, {{"S", 0, 0}, {"B", 1, 0}, {"A", 0, 1}}},
      {"taken cell sends a computer below",
       {{"S", R, "A"}, {"S", B, "C"}, {"A", B, "D"}, {"C", R, "E"}},
       {{"S", 0, 0}, {"A", 1, 0}, {"C", 0, 1}, {"D", 1, 1}, {"E", 0, 2}}},
      {"unlinked group in name order", {{"y", R, "x"}, {"x", T, "w"}},
       {{"S", 0, 0}, {"w", 0, 1}, {"x", 1, 1}, {"y", 2, 1}}},
      {"row starts under the leftmost cell", {{"a", R, "S"}, {"b", R, "a"}, {"p", L, "q"}},
       {{"S", 0, 0}, {"a", -1, 0}, {"b", -2, 0}, {"p", -2, 1}, {"q", -1, 1}}},
      {"all four directions", {{"S", L, "l"}, {"S", R, "r"}, {"S", T, "t"}, {"S", B, "b"}},
       {{"S", 0, 0}, {"l", -1, 0}, {"r", 1, 0}, {"t", 0, -1}, {"b", 0, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(grid_from_links("S", c.links), c.want) << c.what;
}

TEST(GridFromLinks, RoundTripThroughLinks) {
  const Grid grid{{"S", 0, 0}, {"a", 1, 0}, {"c", 0, -1}, {"b", 1, 1}};  // in walk order
  EXPECT_EQ(grid_from_links("S", links_from_grid(grid)), grid);
}

TEST(FreeLayoutSlot, SearchOrder) {
  const std::vector<std::pair<int, int>> order{
      {0, 0},   {1, 0},   {-1, 0}, {2, 0},   {-2, 0}, {3, 0},   {-3, 0}, {0, -1},  {0, 1},
      {1, -1},  {1, 1},   {-1, -1}, {-1, 1}, {2, -1},  {2, 1},   {-2, -1}, {-2, 1}, {3, -1},
      {3, 1},   {-3, -1}, {-3, 1}, {0, -2},  {0, 2},   {1, -2},  {1, 2},   {-1, -2}, {-1, 2},
      {2, -2},  {2, 2},   {-2, -2}, {-2, 2}, {3, -2},  {3, 2},   {-3, -2}, {-3, 2}};
  Grid grid{{"outside", 4, 0}, {"far", 0, 3}};
  for (const auto& [x, y] : order) {
    auto slot = free_layout_slot(grid);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->first, x);
    EXPECT_EQ(slot->second, y);
    grid.push_back({"", x, y});  // any name blocks the cell
  }
  EXPECT_FALSE(free_layout_slot(grid).has_value());
  EXPECT_EQ(free_layout_slot({{"S", 0, 0}}), std::make_pair(1, 0));
  EXPECT_EQ(free_layout_slot({{"S", 0, 0}, {"a", 1, 0}, {"b", -1, 0}}), std::make_pair(2, 0));
}

}  // namespace
}  // namespace corvane::settings
