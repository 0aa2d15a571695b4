/*
 * Turns a square's events into selection and drag state held by the caller across frames, and
 * moves a dropped computer by rewriting its entry's x and y, so the grid's order and indices stay
 * as they were.
 */
#include "layout/canvas_drag.hpp"

#include <algorithm>

namespace corvane::settings {

SquarePlacement handle_square(std::size_t index, const std::string& computer, const RectF& square, SquareEvents events,
                              std::optional<PointF> pointer, const CanvasGeometry& geometry,
                              CanvasSelection& selection) {
  if (events.clicked || events.drag_started) selection.selected = computer;
  if (events.drag_started) {
    selection.dragged = computer;
    selection.dragged_cell = index;
  }

  // Tested after a start is recorded and before a stop clears it, so the square floats in both
  // those frames.
  const bool lifted = selection.dragged == computer && (!selection.dragged_cell || selection.dragged_cell == index);
  SquarePlacement placement{square, false};
  if (lifted && pointer) placement = {square.centered_on(*pointer), true};

  if (events.drag_stopped) {
    selection.dragged.reset();
    selection.dragged_cell.reset();
    if (auto cell = geometry.pointer_cell(pointer)) selection.drop = Drop{computer, *cell, index};
  }
  return placement;
}

bool apply_drop(std::vector<ScreenPos>& grid, const Drop& drop) {
  // Entries sharing the dropped name don't block the target.
  const bool taken = std::ranges::any_of(grid, [&](const ScreenPos& c) {
    return c.name != drop.computer && c.x == drop.target.x && c.y == drop.target.y;
  });
  if (taken) return false;
  auto moved = std::ranges::find(grid, drop.computer, &ScreenPos::name);
  // The index may be stale, so its bounds and name are checked before it overrides the first
  // match.
  if (drop.cell && *drop.cell < grid.size() && grid[*drop.cell].name == drop.computer) {
    moved = grid.begin() + static_cast<std::ptrdiff_t>(*drop.cell);
  }
  // Dropping a square back on its own cell reports no change.
  if (moved == grid.end() || (moved->x == drop.target.x && moved->y == drop.target.y)) return false;
  moved->x = drop.target.x;
  moved->y = drop.target.y;
  return true;
}

}  // namespace corvane::settings
