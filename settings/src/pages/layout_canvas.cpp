#include "pages/layout_canvas.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>

#include "gui/fonts.hpp"
#include "gui/frame_requests.hpp"
#include "gui/layout.hpp"
#include "gui/shown_text.hpp"
#include "gui/widget_registry.hpp"
#include "gui/widgets.hpp"
#include "layout/canvas_drag.hpp"
#include "layout/canvas_lines.hpp"
#include "layout/canvas_style.hpp"
#include "layout/monitor_miniature.hpp"
#include "layout/monitor_text.hpp"
#include "layout/text_fit.hpp"

namespace corvane::settings {
namespace {

// The canvas shows this many rows at most; more scroll.
constexpr float MAX_VISIBLE_ROWS = 5;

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
  const ui::ShownText shown(f, size, s);
  painter->AddText(f, size, at, colour, shown.begin(), shown.end(), 0, clip);
  const ImVec2 extent = text_size(f, size, shown.view());
  note_drawn_text(s, "", at.x, at.y, at.x + extent.x, at.y + extent.y);
}

// `s` as one block centred on `centre`.
void paint_centred_text(ImDrawList* painter, float size, PointF centre, ImU32 colour, std::string_view s) {
  ImFont* f = font(Face::Regular, size);
  const ImVec2 extent = text_size(f, size, ui::ShownText(f, size, s).view());
  paint_text(painter, size, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), colour, s);
}

// The room for a name: from its place to a little before the connection dot.
float name_room(const RectF& square) { return dot_center(square).x - DOT_RADIUS - 4 - name_position(square).x; }

std::string shown_name(const RectF& square, std::string_view name) {
  ImFont* f = font(Face::Regular, SQUARE_NAME_SIZE);
  return shorten_to_width(name, name_room(square),
                          [f](std::string_view s) { return ui::shown_width(f, SQUARE_NAME_SIZE, s); });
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

  // The name on one line, ending with "…" where it would reach the connection dot.
  const ImVec4 clip(rect.x, rect.y, rect.right(), rect.bottom());
  paint_text(painter, SQUARE_NAME_SIZE, im_point(name_position(rect)), im_colour(SQUARE_NAME_COLOUR),
             shown_name(rect, name), &clip);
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

namespace {

// The tooltip of a square: its whole name when the square shows it shortened, then
// what its monitors are.
std::string tooltip_of(const RectF& square, const std::string& name, const MachineScreens* entry) {
  const std::string tip = square_tooltip(entry);
  return shown_name(square, name) == name ? tip : name + "\n" + tip;
}

// While a square is dragged near an edge of the part of the canvas in view (or past
// it), the canvas scrolls that way, a step a frame, and frames keep coming.
void scroll_while_dragging(std::optional<PointF> pointer, const RectF& view) {
  if (!pointer) return;
  constexpr float EDGE = 24, STEP = 12;
  const float max_x = ImGui::GetScrollMaxX(), max_y = ImGui::GetScrollMaxY();
  const float x = ImGui::GetScrollX(), y = ImGui::GetScrollY();
  float dx = 0, dy = 0;
  if (pointer->x < view.x + EDGE && x > 0) dx = -STEP;
  if (pointer->x > view.right() - EDGE && x < max_x) dx = STEP;
  if (pointer->y < view.y + EDGE && y > 0) dy = -STEP;
  if (pointer->y > view.bottom() - EDGE && y < max_y) dy = STEP;
  if (dx != 0) ImGui::SetScrollX(std::clamp(x + dx, 0.0f, max_x));
  if (dy != 0) ImGui::SetScrollY(std::clamp(y + dy, 0.0f, max_y));
  if (dx != 0 || dy != 0) request_frame_within(std::chrono::milliseconds(16));
}

// One computer's square at `square`: its events, where it is drawn, its look.
void computer_square(std::size_t index, const ScreenPos& cell, const RectF& square, std::string_view own_name,
                     const ScreensState& status, std::optional<PointF> pointer, const CanvasGeometry& g,
                     CanvasSelection& selection, ImDrawList* page) {
  ImGui::PushID(static_cast<int>(index));
  ImGui::SetCursorScreenPos(top_left(square));
  SquareEvents events;
  events.clicked = ImGui::InvisibleButton(cell.name.c_str(), ImVec2(square.w, square.h));
  const bool mine = selection.dragged_cell == index;
  events.drag_started = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !mine;
  events.drag_stopped = ImGui::IsItemDeactivated() && mine;
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();

  const SquarePlacement placement = handle_square(index, cell.name, square, events, pointer, g, selection);
  const MachineScreens* entry = status_entry(status, cell.name);
  draw_square(placement.floating ? ImGui::GetForegroundDrawList() : page, placement.rect, cell.name,
              cell.name == own_name, selection.selected == cell.name, entry);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ui::tooltip_on_hover(tooltip_of(square, cell.name, entry));
  }
}

// Computers whose cells lie beyond what the canvas grows to, in a row under it (as
// many rows as needed), each as its square: selected, dragged onto a free cell of the
// canvas, removed like the others.
void far_computers(const std::vector<std::size_t>& far, const std::vector<ScreenPos>& grid, std::string_view own_name,
                   const ScreensState& status, std::optional<PointF> pointer, const CanvasGeometry& g,
                   CanvasSelection& selection) {
  ui::add_space(6);
  ui::muted_label(
      "Placed far outside the grid (for example by hand in the configuration file). Drag them onto a "
      "free cell:");
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float room = std::max(g.cell.w, ui::available_width());
  const auto per_row = std::max<std::size_t>(1, static_cast<std::size_t>(room / g.cell.w));
  ImDrawList* page = ImGui::GetWindowDrawList();
  ImGui::PushID("far computers");
  for (std::size_t k = 0; k < far.size(); ++k) {
    const RectF cell{start.x + static_cast<float>(k % per_row) * g.cell.w,
                     start.y + static_cast<float>(k / per_row) * g.cell.h, g.cell.w, g.cell.h};
    computer_square(far[k], grid[far[k]], cell.inset(SQUARE_INSET), own_name, status, pointer, g, selection, page);
  }
  ImGui::PopID();
  const std::size_t rows = (far.size() + per_row - 1) / per_row;
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(
      ImVec2(static_cast<float>(std::min(per_row, far.size())) * g.cell.w, static_cast<float>(rows) * g.cell.h));
}

}  // namespace

void layout_canvas(std::vector<ScreenPos>& grid, std::string_view own_name, const ScreensState& status,
                   std::optional<std::string>& selected, std::optional<std::string>& dragged,
                   std::optional<std::size_t>& dragged_cell) {
  // A square whose cell went (removed, the grid reloaded) is no longer dragged.
  if (dragged_cell && (*dragged_cell >= grid.size() || grid[*dragged_cell].name != dragged)) dragged_cell.reset();
  const float room = ui::available_width();
  const CanvasGeometry sizing = canvas_geometry(grid, room, {0, 0});
  // Wider than the page: the canvas scrolls sideways (a bar under it); higher than
  // MAX_VISIBLE_ROWS rows: up and down too.
  const bool wide = sizing.canvas.w > room + 0.5f;
  const float bar = ImGui::GetStyle().ScrollbarSize;
  const float max_height = MAX_VISIBLE_ROWS * sizing.cell.h;
  const bool high = sizing.canvas.h > max_height + 0.5f;
  const ImVec2 view_size(wide ? room : sizing.canvas.w + (high ? bar : 0),
                         (high ? max_height : sizing.canvas.h) + (wide ? bar : 0));

  std::optional<PointF> pointer;
  if (ImGui::IsMousePosValid()) pointer = PointF{ImGui::GetMousePos().x, ImGui::GetMousePos().y};

  CanvasSelection selection{selected, dragged, dragged_cell, std::nullopt};
  const ImVec2 view_at = ImGui::GetCursorScreenPos();
  const RectF view{view_at.x, view_at.y, view_size.x - (high ? bar : 0), view_size.y - (wide ? bar : 0)};
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const ImGuiWindowFlags scrolling = wide || high ? ImGuiWindowFlags_HorizontalScrollbar
                                                  : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const bool open =
      ImGui::BeginChild("##layout canvas", view_size, ImGuiChildFlags_None, scrolling | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  std::vector<std::size_t> far;
  if (open) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();  // moves with the scrolling
    CanvasGeometry g = canvas_geometry(grid, room, {origin.x, origin.y});
    g.view = view;
    ImDrawList* page = ImGui::GetWindowDrawList();
    // The empty cells and the lines stay inside the canvas.
    page->PushClipRect(top_left(g.canvas), bottom_right(g.canvas), true);
    draw_empty_cells(page, g);
    for (const CanvasLine& line : adjacency_lines(grid, g)) {
      page->AddLine(im_point(line.from), im_point(line.to), im_colour(CANVAS_LINE_COLOUR), CANVAS_LINE_WIDTH);
    }
    page->PopClipRect();
    ImGui::PushID("layout canvas");
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (is_far(grid[i])) {
        far.push_back(i);
        continue;
      }
      computer_square(i, grid[i], g.square_rect({grid[i].x, grid[i].y}), own_name, status, pointer, g, selection, page);
    }
    ImGui::PopID();
    // The canvas as one item, so the scroll area knows its size.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(g.canvas.w, g.canvas.h));
    if (dragged) scroll_while_dragging(pointer, view);

    // Computers too far away for the canvas: beside it, ready to be dragged onto it.
    ImGui::EndChild();
    if (!far.empty()) far_computers(far, grid, own_name, status, pointer, g, selection);
  } else {
    ImGui::EndChild();
  }
  if (selection.drop) apply_drop(grid, *selection.drop);
}

}  // namespace corvane::settings
