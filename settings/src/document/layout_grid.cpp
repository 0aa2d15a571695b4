#include "document/layout_grid.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <set>

#include "corvane/core/layout.hpp"

namespace corvane::settings {
namespace {

using Cell = std::pair<std::int32_t, std::int32_t>;

bool taken(const std::vector<ScreenPos>& grid, std::int64_t x, std::int64_t y) {
  return std::any_of(grid.begin(), grid.end(), [&](const ScreenPos& p) { return p.x == x && p.y == y; });
}

bool placed(const std::vector<ScreenPos>& grid, const std::string& name) {
  return std::any_of(grid.begin(), grid.end(), [&](const ScreenPos& p) { return p.name == name; });
}

// The candidate cells in search order.
std::array<Cell, 35> search_order() {
  std::array<Cell, 35> cells{};
  std::size_t n = 0;
  for (std::int32_t y = -2; y <= 2; ++y)
    for (std::int32_t x = -3; x <= 3; ++x) cells[n++] = {x, y};
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    if (std::abs(a.second) != std::abs(b.second)) return std::abs(a.second) < std::abs(b.second);
    if (std::abs(a.first) != std::abs(b.first)) return std::abs(a.first) < std::abs(b.first);
    return a.first >= 0 && b.first < 0;
  });
  return cells;
}

}  // namespace

std::vector<Link> links_from_grid(const std::vector<ScreenPos>& grid) {
  std::vector<Link> links;
  for (const ScreenPos& a : grid) {
    for (const ScreenPos& b : grid) {
      if (a.name == b.name) continue;
      const std::int64_t dx = std::int64_t{b.x} - a.x;
      const std::int64_t dy = std::int64_t{b.y} - a.y;
      if (dx == 0 && dy == 1) {
        links.push_back({a.name, Edge::Bottom, b.name});
      } else if (dx == 1 && dy == 0) {
        links.push_back({a.name, Edge::Right, b.name});
      }
    }
  }
  std::stable_sort(links.begin(), links.end(), [](const Link& l, const Link& r) {
    if (l.from != r.from) return l.from < r.from;
    return l.to < r.to;
  });
  return links;
}

std::vector<ScreenPos> grid_from_links(const std::string& server, const std::vector<Link>& links) {
  Layout table;
  std::set<std::string> names;  // byte order, without repeats
  for (const Link& link : links) {
    table.add_link(link);
    names.insert(link.from);
    names.insert(link.to);
  }
  names.insert(server);

  std::vector<ScreenPos> grid{{server, 0, 0}};
  std::deque<std::string> queue{server};
  constexpr std::array<std::pair<Edge, Cell>, 4> DIRECTIONS{{
      {Edge::Left, {-1, 0}}, {Edge::Right, {1, 0}}, {Edge::Top, {0, -1}}, {Edge::Bottom, {0, 1}}}};
  while (!queue.empty()) {
    const std::string name = std::move(queue.front());
    queue.pop_front();
    const auto here = std::find_if(grid.begin(), grid.end(), [&](const ScreenPos& p) { return p.name == name; });
    const std::int64_t x = here->x, y = here->y;
    for (const auto& [edge, step] : DIRECTIONS) {
      auto neighbour = table.neighbour(name, edge);
      if (!neighbour || placed(grid, *neighbour)) continue;
      const std::int64_t tx = x + step.first, ty = y + step.second;
      if (taken(grid, tx, ty)) continue;
      // A walk from (0, 0) over at most one cell per computer stays far inside 32 bits.
      grid.push_back({*neighbour, static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)});
      queue.push_back(*neighbour);
    }
  }

  std::int32_t row = 0, column = 0;
  for (const ScreenPos& p : grid) {
    row = std::max(row, p.y);
    column = std::min(column, p.x);
  }
  ++row;
  for (const std::string& name : names) {
    if (!placed(grid, name)) grid.push_back({name, column++, row});
  }
  return grid;
}

std::optional<std::pair<std::int32_t, std::int32_t>> free_layout_slot(const std::vector<ScreenPos>& grid) {
  static const std::array<Cell, 35> ORDER = search_order();
  for (const Cell& c : ORDER) {
    if (!taken(grid, c.first, c.second)) return c;
  }
  return std::nullopt;
}

}  // namespace corvane::settings
