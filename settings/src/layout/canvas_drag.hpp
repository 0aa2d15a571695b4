// Selecting and dragging computers on the layout canvas, and what a drop does to
// the grid. The GUI reports what happened to each square in a frame; these
// functions decide the rest.
//
// A click or the start of a drag selects the square's computer; a drag moves its
// square with the pointer; releasing it over a shown cell records a drop, which is
// applied after every square has been handled. A drop only lands in a cell no
// other computer occupies: computers are never swapped.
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
  bool operator==(const Drop&) const = default;
};

// Where one square is drawn in this frame.
struct SquarePlacement {
  RectF rect;
  bool floating = false;  // dragged: drawn on a layer above the page, centred on the pointer
};

// The selection fields of the application state and the drop of this frame.
struct CanvasSelection {
  std::optional<std::string>& selected;  // highlighted; its monitor card is shown
  std::optional<std::string>& dragged;   // whose square follows the pointer
  std::optional<Drop> drop;              // set when a drag stopped over a shown cell
};

// Handles one computer's square: selection and drag start, where it is drawn, and
// the end of a drag (which clears `dragged` and, over a shown cell, records the
// drop). `square` is the square's rectangle in its cell; `pointer` may be unknown
// (outside the window).
SquarePlacement handle_square(const std::string& computer, const RectF& square, SquareEvents events,
                              std::optional<PointF> pointer, const CanvasGeometry& geometry,
                              CanvasSelection& selection);

// Applies a drop: nothing changes when a cell of another name occupies the target;
// otherwise the first cell of the dropped computer takes the target's position.
// True when the grid changed.
bool apply_drop(std::vector<ScreenPos>& grid, const Drop& drop);

}  // namespace corvane::settings
