// Selecting and dragging computers on the layout canvas, and what a drop does to
// the grid. The GUI reports what happened to each square in a frame; these
// functions decide the rest.
//
// A click or the start of a drag selects the square's computer; a drag moves its
// square with the pointer; releasing it over a shown cell records a drop, which is
// applied after every square has been handled. A drop only lands in a cell no
// other computer occupies: computers are never swapped. Squares are told apart by
// their place in the grid, so of two squares with one name the one dragged moves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvane/core/config.hpp"
#include "layout/canvas_geometry.hpp"

namespace corvane::settings {

// What the GUI toolkit reported for one square in this frame.
struct SquareEvents {
  bool clicked = false;       // clicked with the primary button
  bool drag_started = false;  // a drag began on the square
  bool drag_stopped = false;  // the drag on the square ended
};

// A square released over a shown cell.
struct Drop {
  std::string computer;
  GridCell target;
  std::optional<std::size_t> cell;  // the square's place in the grid
  bool operator==(const Drop&) const = default;
};

// Where one square is drawn in this frame.
struct SquarePlacement {
  RectF rect;
  bool floating = false;  // dragged: drawn on a layer above the page, centred on the pointer
};

// The selection fields of the application state and the drop of this frame.
struct CanvasSelection {
  std::optional<std::string>& selected;      // highlighted; its monitor card is shown
  std::optional<std::string>& dragged;       // whose square follows the pointer
  std::optional<std::size_t>& dragged_cell;  // which square of the grid that is
  std::optional<Drop> drop;                  // set when a drag stopped over a shown cell
};

// Handles the square of grid cell `index` (computer `computer`): selection and drag
// start, where it is drawn, and the end of a drag (which clears the drag and, over a
// shown cell, records the drop). `square` is the square's rectangle; `pointer` may be
// unknown (outside the window).
SquarePlacement handle_square(std::size_t index, const std::string& computer, const RectF& square, SquareEvents events,
                              std::optional<PointF> pointer, const CanvasGeometry& geometry,
                              CanvasSelection& selection);

// Applies a drop: nothing changes when a cell of another name occupies the target;
// otherwise the dropped square's cell (the first of that name when the drop names
// none, or no longer matches) takes the target's position. True when the grid changed.
bool apply_drop(std::vector<ScreenPos>& grid, const Drop& drop);

}  // namespace corvane::settings
