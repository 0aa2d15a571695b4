/*
 * Turns the computers' grid positions and the page's width into one frame's canvas, and maps
 * between cells and points in both directions. canvas_geometry works out the range first, because
 * the column count decides the cell width and both decide the canvas rectangle. cell_rect and
 * pointer_cell then read those stored values, so drawing and hit-testing agree as long as they use
 * the same CanvasGeometry.
 */
#include "layout/canvas_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::settings {

bool is_far(const ScreenPos& cell) {
  return cell.x < -CANVAS_REACH_COLUMNS || cell.x > CANVAS_REACH_COLUMNS || cell.y < -CANVAS_REACH_ROWS ||
         cell.y > CANVAS_REACH_ROWS;
}

ShownRange shown_range(std::span<const ScreenPos> grid) {
  // Starting from zero keeps the origin cell in the range, so an empty grid gives columns and rows
  // -1..1. With the largest x at 5, the free column is capped at min(6, 3) = 3 and the outer max
  // brings the end back to 5.
  std::int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (const auto& cell : grid) {
    if (is_far(cell)) continue;
    min_x = std::min(min_x, cell.x);
    max_x = std::max(max_x, cell.x);
    min_y = std::min(min_y, cell.y);
    max_y = std::max(max_y, cell.y);
  }
  // One free cell around them within -3..3 by -2..2; beyond it, just to them.
  return ShownRange{
      .first_column = std::min(std::max(min_x - 1, CANVAS_MIN_COLUMN), min_x),
      .last_column = std::max(std::min(max_x + 1, CANVAS_MAX_COLUMN), max_x),
      .first_row = std::min(std::max(min_y - 1, CANVAS_MIN_ROW), min_y),
      .last_row = std::max(std::min(max_y + 1, CANVAS_MAX_ROW), max_y),
  };
}

CellSize cell_size(float available_width, int columns) {
  float w = available_width / static_cast<float>(std::max(columns, 1));
  if (!(w >= MIN_CELL_WIDTH)) w = MIN_CELL_WIDTH;  // also when the width is not a number
  w = std::min(w, MAX_CELL_WIDTH);
  // A width of 700 over 5 columns gives cells 140 wide and round(92.4) = 92 high.
  return {w, std::round(0.66f * w)};
}

PointF name_position(const RectF& square) { return {square.x + 8, square.y + 6}; }

PointF dot_center(const RectF& square) { return {square.right() - 10, square.y + 13}; }

RectF monitor_area(const RectF& square) { return square.inset(8, 24, 8, 8); }

RectF CanvasGeometry::cell_rect(GridCell c) const {
  // Widened to 64 bits before subtracting, since a cell far outside the range could overflow 32.
  const auto column = static_cast<float>(static_cast<std::int64_t>(c.x) - range.first_column);
  const auto row = static_cast<float>(static_cast<std::int64_t>(c.y) - range.first_row);
  return {canvas.x + column * cell.w, canvas.y + row * cell.h, cell.w, cell.h};
}

std::optional<GridCell> CanvasGeometry::pointer_cell(std::optional<PointF> pointer) const {
  if (!pointer) return std::nullopt;
  if (view &&
      !(pointer->x >= view->x && pointer->x < view->right() && pointer->y >= view->y && pointer->y < view->bottom()))
    return std::nullopt;
  // floor, not truncation: a pointer just left of the canvas gives -1 and is rejected below, where
  // truncation would give column 0.
  const double column = range.first_column + std::floor((double{pointer->x} - canvas.x) / cell.w);
  const double row = range.first_row + std::floor((double{pointer->y} - canvas.y) / cell.h);
  // Compared before converting, so a pointer far away cannot overflow.
  if (!(column >= range.first_column && column <= range.last_column && row >= range.first_row && row <= range.last_row))
    return std::nullopt;
  return GridCell{static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)};
}

CanvasGeometry canvas_geometry(std::span<const ScreenPos> grid, float available_width, PointF origin) {
  CanvasGeometry g;
  g.range = shown_range(grid);
  g.cell = cell_size(available_width, g.range.columns());
  g.canvas = {origin.x, origin.y, static_cast<float>(g.range.columns()) * g.cell.w,
              static_cast<float>(g.range.rows()) * g.cell.h};
  return g;
}

}  // namespace corvane::settings
