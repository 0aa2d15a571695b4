// The lines the layout canvas draws between squares that touch: they show the
// links that saving writes. Only positions count; names and configured links play
// no part.
#pragma once

#include <span>
#include <vector>

#include "corvane/core/config.hpp"
#include "layout/canvas_geometry.hpp"

namespace corvane::settings {

struct CanvasLine {
  PointF from, to;
  bool operator==(const CanvasLine&) const = default;
};

inline constexpr float CANVAS_LINE_WIDTH = 4;

// For every ordered pair of grid cells (a, b), in list order, where b lies directly
// right of a or directly below it: a line from the centre of a's square to the
// centre of b's. Diagonal cells are not joined.
std::vector<CanvasLine> adjacency_lines(std::span<const ScreenPos> grid, const CanvasGeometry& geometry);

}  // namespace corvane::settings
