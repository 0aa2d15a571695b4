#include "document/layout_grid.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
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

// (x, y) is free and none of its four neighbours is taken.
bool untouched(const std::vector<ScreenPos>& grid, std::int64_t x, std::int64_t y) {
  return !taken(grid, x, y) && !taken(grid, x - 1, y) && !taken(grid, x + 1, y) && !taken(grid, x, y - 1) &&
         !taken(grid, x, y + 1);
}

constexpr std::array<std::pair<Edge, Cell>, 4> DIRECTIONS{
    {{Edge::Left, {-1, 0}}, {Edge::Right, {1, 0}}, {Edge::Top, {0, -1}}, {Edge::Bottom, {0, 1}}}};

// The links join `a` and `b` with `b` beyond `a`'s `edge`, in either direction.
bool linked(const Layout& table, const std::string& a, Edge edge, const std::string& b) {
  return table.neighbour(a, edge) == b || table.neighbour(b, opposite(edge)) == a;
}

// Every computer already next to (x, y) is linked with `name` along that side, so
// putting `name` there adds no link that the file does not have.
bool fits(const std::vector<ScreenPos>& grid, const Layout& table, const std::string& name, std::int64_t x,
          std::int64_t y) {
  for (const auto& [edge, step] : DIRECTIONS) {
    for (const ScreenPos& p : grid) {
      if (p.x == x + step.first && p.y == y + step.second && p.name != name && !linked(table, name, edge, p.name))
        return false;
    }
  }
  return true;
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

namespace {

// The breadth-first walk from `seed` (already placed): each neighbour of the table goes
// to the cell on that side when the cell is free and fits.
void walk_from(const std::string& seed, const Layout& table, std::vector<ScreenPos>& grid) {
  std::deque<std::string> queue{seed};
  while (!queue.empty()) {
    const std::string name = std::move(queue.front());
    queue.pop_front();
    const auto here = std::find_if(grid.begin(), grid.end(), [&](const ScreenPos& p) { return p.name == name; });
    const std::int64_t x = here->x, y = here->y;
    for (const auto& [edge, step] : DIRECTIONS) {
      auto neighbour = table.neighbour(name, edge);
      if (!neighbour || placed(grid, *neighbour)) continue;
      const std::int64_t tx = x + step.first, ty = y + step.second;
      if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX) continue;
      if (taken(grid, tx, ty) || !fits(grid, table, *neighbour, tx, ty)) continue;
      grid.push_back({*neighbour, static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty)});
      queue.push_back(*neighbour);
    }
  }
}

}  // namespace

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
  walk_from(server, table, grid);
  // Computers the walk did not reach (linked only among themselves, or with no free
  // cell that fits): each starts a walk of its own from a cell that touches nothing.
  for (const std::string& name : names) {
    if (placed(grid, name)) continue;
    const auto [x, y] = isolated_layout_slot(grid);
    grid.push_back({name, x, y});
    walk_from(name, table, grid);
  }
  return grid;
}

std::vector<std::string> unreachable_computers(const std::vector<ScreenPos>& grid, const std::string& own) {
  if (!placed(grid, own)) return {};
  const std::vector<Link> links = links_from_grid(grid);
  std::set<std::string> reached{own};
  for (std::deque<std::string> next{own}; !next.empty(); next.pop_front()) {
    for (const Link& l : links) {
      const std::string* other = l.from == next.front() ? &l.to : l.to == next.front() ? &l.from : nullptr;
      if (other && reached.insert(*other).second) next.push_back(*other);
    }
  }
  std::vector<std::string> out;
  for (const ScreenPos& p : grid) {
    if (!reached.contains(p.name) && std::find(out.begin(), out.end(), p.name) == out.end()) out.push_back(p.name);
  }
  return out;
}

std::optional<std::pair<std::int32_t, std::int32_t>> free_layout_slot(const std::vector<ScreenPos>& grid) {
  static const std::array<Cell, 35> ORDER = search_order();
  for (const Cell& c : ORDER) {
    if (!taken(grid, c.first, c.second)) return c;
  }
  return std::nullopt;
}

std::pair<std::int32_t, std::int32_t> isolated_layout_slot(const std::vector<ScreenPos>& grid) {
  static const std::array<Cell, 35> ORDER = search_order();
  for (const Cell& c : ORDER) {
    if (untouched(grid, c.first, c.second)) return c;
  }
  // Beyond the area: the rows 4, 6, 8 ... (then -4, -6 ...), columns -3 to 3. Each
  // cell of the grid blocks at most three of a row's seven candidates, so a free one
  // comes within as many rows as the grid has cells.
  for (const std::int64_t step : {2, -2}) {
    for (std::int64_t y = 2 * step; y >= INT32_MIN && y <= INT32_MAX; y += step) {
      for (std::int64_t x = -3; x <= 3; ++x) {
        if (untouched(grid, x, y)) return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      }
    }
  }
  return {0, 0};  // not reached: a grid holds fewer cells than there are rows
}

}  // namespace corvane::settings
