/*
 * Compares ordered pairs of cells, so the work grows with the square of the grid's size.
 */
#include "layout/canvas_lines.hpp"

#include <cstdint>

namespace corvane::settings {

std::vector<CanvasLine> adjacency_lines(std::span<const ScreenPos> grid, const CanvasGeometry& geometry) {
  std::vector<CanvasLine> lines;
  for (const auto& a : grid) {
    for (const auto& b : grid) {
      const auto dx = std::int64_t{b.x} - a.x, dy = std::int64_t{b.y} - a.y;
      // Testing for +1 alone yields one line per touching pair, not a second one back.
      if ((dy == 0 && dx == 1) || (dx == 0 && dy == 1))
        lines.push_back({geometry.square_rect({a.x, a.y}).center(), geometry.square_rect({b.x, b.y}).center()});
    }
  }
  return lines;
}

}  // namespace corvane::settings
