// The drag-and-drop grid at the top of the Screen layout page: every computer of the
// form's grid as a rounded square in its cell, with its name, a connection dot and
// a miniature of the monitors it last reported; lines between squares that touch.
// A click selects a computer; dragging a square onto an empty cell moves it there.
//
// The decisions (geometry, selection, drops, colours, texts) are the plain
// functions of layout/; this file draws them and reads the mouse.
#pragma once

#include <imgui.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/core/screens_json.hpp"
#include "layout/canvas_geometry.hpp"

namespace corvane::settings {

// Draws the canvas at the cursor, as wide as the area allows (each cell at least 96
// points: a wider canvas scrolls sideways, and while a square is dragged near an edge
// it scrolls by itself), with the far computers (canvas_geometry.hpp) in a row under
// it, and handles this frame's clicks and drags. A drop moves the dropped square's
// cell in `grid`.
void layout_canvas(std::vector<ScreenPos>& grid, std::string_view own_name, const ScreensState& status,
                   std::optional<std::string>& selected, std::optional<std::string>& dragged,
                   std::optional<std::size_t>& dragged_cell);

// Paints `monitors` scaled into `target` in `fill`, numbered in `number` where the
// tiles are large enough, the primary one marked; nothing for an empty list.
void draw_machine_monitors(ImDrawList* painter, const RectF& target, std::span<const Monitor> monitors, ImU32 fill,
                           ImU32 number);

}  // namespace corvane::settings
