// Where the layout canvas puts things, in the GUI toolkit's logical points: the
// range of grid cells it shows, the size of a cell, each cell's rectangle and the
// parts of a computer's square, and the cell under the pointer.
//
// The canvas shows one free column or row around the occupied cells and the origin
// cell (0, 0) within columns -3..3 and rows -2..2 (the area in which new computers are
// placed), and grows to hold every computer within columns -12..12 and rows -8..8 (a
// hand-edited file, a long chain of links). A computer even further away is "far": the
// page shows it beside the canvas, from where it can be dragged onto it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "corvane/core/config.hpp"

namespace corvane::settings {

struct PointF {
  float x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

struct RectF {
  float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
  bool operator==(const RectF&) const = default;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  PointF center() const { return {x + w / 2, y + h / 2}; }
  // Smaller by the given amounts on each side.
  RectF inset(float left, float top, float right, float bottom) const {
    return {x + left, y + top, w - left - right, h - top - bottom};
  }
  RectF inset(float all) const { return inset(all, all, all, all); }
  // The same size, centred on `c`.
  RectF centered_on(PointF c) const { return {c.x - w / 2, c.y - h / 2, w, h}; }
};

// One cell of the layout grid.
struct GridCell {
  std::int32_t x = 0, y = 0;
  bool operator==(const GridCell&) const = default;
};

// The shown columns and rows, both ends included.
struct ShownRange {
  std::int32_t first_column = -1, last_column = 1;
  std::int32_t first_row = -1, last_row = 1;
  bool operator==(const ShownRange&) const = default;

  int columns() const { return last_column - first_column + 1; }
  int rows() const { return last_row - first_row + 1; }
  bool contains(GridCell c) const {
    return c.x >= first_column && c.x <= last_column && c.y >= first_row && c.y <= last_row;
  }
};

// The outermost cells the canvas shows around the computers.
inline constexpr std::int32_t CANVAS_MIN_COLUMN = -3, CANVAS_MAX_COLUMN = 3;
inline constexpr std::int32_t CANVAS_MIN_ROW = -2, CANVAS_MAX_ROW = 2;
// The outermost cells it grows to, to hold a computer placed there.
inline constexpr std::int32_t CANVAS_REACH_COLUMNS = 12, CANVAS_REACH_ROWS = 8;

// Whether a computer's cell lies beyond what the canvas grows to.
bool is_far(const ScreenPos& cell);

// Columns from max(min(0, smallest x) - 1, -3) to min(max(0, largest x) + 1, 3);
// rows likewise within -2..2; then widened to every computer that is not far.
ShownRange shown_range(std::span<const ScreenPos> grid);

inline constexpr float MIN_CELL_WIDTH = 96;
inline constexpr float MAX_CELL_WIDTH = 230;

struct CellSize {
  float w = 0, h = 0;
  bool operator==(const CellSize&) const = default;
};

// The available width shared by the columns, kept within 96..230; the height is
// 0.66 times that, rounded to a whole number (halves away from zero).
CellSize cell_size(float available_width, int columns);

// Gap between a cell's edge and its square (8 between neighbouring squares).
inline constexpr float SQUARE_INSET = 4;
inline constexpr float CORNER_RADIUS = 8;
inline constexpr float DOT_RADIUS = 3.5f;

// The parts of one computer's square, given the square's rectangle.
PointF name_position(const RectF& square);  // top-left corner of the name
PointF dot_center(const RectF& square);     // the connection dot
RectF monitor_area(const RectF& square);    // where the monitor miniature goes

// One frame's canvas: the shown range, the cell size and the canvas rectangle,
// placed with its top-left corner at the page's current position, and the part of it
// in view (the canvas scrolls sideways when it is wider than the page).
struct CanvasGeometry {
  ShownRange range;
  CellSize cell;
  RectF canvas;
  std::optional<RectF> view;  // none: all of the canvas

  // Cell (x, y), also outside the shown range (then outside the canvas).
  RectF cell_rect(GridCell c) const;
  // The cell less SQUARE_INSET on every side: where the square goes.
  RectF square_rect(GridCell c) const { return cell_rect(c).inset(SQUARE_INSET); }
  // The cell under `pointer`, only when it lies within the shown range and in view.
  std::optional<GridCell> pointer_cell(std::optional<PointF> pointer) const;
};

CanvasGeometry canvas_geometry(std::span<const ScreenPos> grid, float available_width, PointF origin);

}  // namespace corvane::settings
