#include "pages/layout_canvas.hpp"

#include <cfloat>

#include "app/fonts.hpp"
#include "app/layout.hpp"
#include "app/widget_registry.hpp"
#include "app/widgets.hpp"
#include "layout/canvas_drag.hpp"
#include "layout/canvas_lines.hpp"
#include "layout/canvas_style.hpp"
#include "layout/monitor_miniature.hpp"
#include "layout/monitor_text.hpp"

namespace corvane::settings {
namespace {

ImU32 im_colour(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 im_point(PointF p) { return {p.x, p.y}; }
ImVec2 top_left(const RectF& r) { return {r.x, r.y}; }
ImVec2 bottom_right(const RectF& r) { return {r.right(), r.bottom()}; }

ImVec2 text_size(ImFont* f, float size, std::string_view s) {
  return f->CalcTextSizeA(size, FLT_MAX, 0, s.data(), s.data() + s.size());
}

// `s` in the proportional font at `size` points with its top-left corner at `at`.
void paint_text(ImDrawList* painter, float size, ImVec2 at, ImU32 colour, std::string_view s,
                const ImVec4* clip = nullptr) {
  ImFont* f = font(Face::Regular, size);
  painter->AddText(f, size, at, colour, s.data(), s.data() + s.size(), 0, clip);
  const ImVec2 extent = text_size(f, size, s);
  note_drawn_text(s, "", at.x, at.y, at.x + extent.x, at.y + extent.y);
}

// `s` as one block centred on `centre`.
void paint_centred_text(ImDrawList* painter, float size, PointF centre, ImU32 colour, std::string_view s) {
  const ImVec2 extent = text_size(font(Face::Regular, size), size, s);
  paint_text(painter, size, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), colour, s);
}

void draw_empty_cells(ImDrawList* painter, const CanvasGeometry& g) {
  for (std::int32_t y = g.range.first_row; y <= g.range.last_row; ++y) {
    for (std::int32_t x = g.range.first_column; x <= g.range.last_column; ++x) {
      const RectF inner = g.square_rect({x, y});
      painter->AddRectFilled(top_left(inner), bottom_right(inner), im_colour(EMPTY_CELL_FILL), CORNER_RADIUS);
      painter->AddRect(top_left(inner), bottom_right(inner), im_colour(EMPTY_CELL_BORDER), CORNER_RADIUS, 0,
                       EMPTY_CELL_BORDER_WIDTH);
    }
  }
}

// One computer's square on `rect`: fill and border, name, connection dot, and its
// monitors or the placeholder.
void draw_square(ImDrawList* painter, const RectF& rect, const std::string& name, bool own, bool selected,
                 const MachineScreens* status) {
  const SquareStyle style = square_style(selected, own);
  painter->AddRectFilled(top_left(rect), bottom_right(rect), im_colour(style.fill), CORNER_RADIUS);
  painter->AddRect(top_left(rect), bottom_right(rect), im_colour(style.border), CORNER_RADIUS, 0, style.border_width);

  // The name on one line, cut at the square's edge rather than shortened.
  const ImVec4 clip(rect.x, rect.y, rect.right(), rect.bottom());
  paint_text(painter, SQUARE_NAME_SIZE, im_point(name_position(rect)), im_colour(SQUARE_NAME_COLOUR), name, &clip);
  painter->AddCircleFilled(im_point(dot_center(rect)), DOT_RADIUS, im_colour(dot_colour(own, status)), 16);

  const RectF area = monitor_area(rect);
  if (status && !status->monitors.empty()) {
    const MonitorColours colours = monitor_colours(own);
    draw_machine_monitors(painter, area, status->monitors, im_colour(colours.fill), im_colour(colours.number));
  } else {
    paint_centred_text(painter, PLACEHOLDER_SIZE, area.center(), im_colour(PLACEHOLDER_COLOUR),
                       NO_MONITORS_PLACEHOLDER);
  }
}

}  // namespace

void draw_machine_monitors(ImDrawList* painter, const RectF& target, std::span<const Monitor> monitors, ImU32 fill,
                           ImU32 number) {
  const ImU32 bar = (number & ~IM_COL32_A_MASK) | (static_cast<ImU32>(PRIMARY_BAR_ALPHA) << IM_COL32_A_SHIFT);
  for (const MonitorTile& tile : monitor_miniature(monitors, target)) {
    painter->AddRectFilled(top_left(tile.rect), bottom_right(tile.rect), fill, MONITOR_CORNER_RADIUS);
    if (tile.number_size) {
      const std::string digits = std::to_string(tile.number);
      ImFont* f = font(Face::Regular, *tile.number_size);
      const ImVec2 extent = text_size(f, *tile.number_size, digits);
      const PointF c = tile.rect.center();
      painter->AddText(f, *tile.number_size, ImVec2(c.x - extent.x / 2, c.y - extent.y / 2), number, digits.c_str());
    }
    if (tile.primary_bar) {
      painter->AddRectFilled(top_left(*tile.primary_bar), bottom_right(*tile.primary_bar), bar,
                             PRIMARY_BAR_CORNER_RADIUS);
    }
  }
}

void layout_canvas(std::vector<ScreenPos>& grid, std::string_view own_name, const ScreensState& status,
                   std::optional<std::string>& selected, std::optional<std::string>& dragged) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const CanvasGeometry g = canvas_geometry(grid, ui::available_width(), {origin.x, origin.y});
  ImDrawList* page = ImGui::GetWindowDrawList();

  // The empty cells and the lines stay inside the canvas.
  page->PushClipRect(top_left(g.canvas), bottom_right(g.canvas), true);
  draw_empty_cells(page, g);
  for (const CanvasLine& line : adjacency_lines(grid, g)) {
    page->AddLine(im_point(line.from), im_point(line.to), im_colour(CANVAS_LINE_COLOUR), CANVAS_LINE_WIDTH);
  }
  page->PopClipRect();

  std::optional<PointF> pointer;
  if (ImGui::IsMousePosValid()) pointer = PointF{ImGui::GetMousePos().x, ImGui::GetMousePos().y};

  CanvasSelection selection{selected, dragged, std::nullopt};
  ImGui::PushID("layout canvas");
  for (const ScreenPos& cell : grid) {
    const RectF square = g.square_rect({cell.x, cell.y});
    ImGui::SetCursorScreenPos(top_left(square));
    SquareEvents events;
    events.clicked = ImGui::InvisibleButton(cell.name.c_str(), ImVec2(square.w, square.h));
    events.drag_started = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && dragged != cell.name;
    events.drag_stopped = ImGui::IsItemDeactivated() && dragged == cell.name;
    const bool hovered = ImGui::IsItemHovered();

    const SquarePlacement placement = handle_square(cell.name, square, events, pointer, g, selection);
    const MachineScreens* entry = status_entry(status, cell.name);
    draw_square(placement.floating ? ImGui::GetForegroundDrawList() : page, placement.rect, cell.name,
                cell.name == own_name, selected == cell.name, entry);
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ui::tooltip_on_hover(square_tooltip(entry));
    }
  }
  ImGui::PopID();
  if (selection.drop) apply_drop(grid, *selection.drop);

  // The canvas as one item, so the page goes on below it.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(g.canvas.w, g.canvas.h));
}

}  // namespace corvane::settings
