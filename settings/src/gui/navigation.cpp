/*
 * Fills the navigation panel from both ends: the brand header and the page entries run down from
 * the top, while the caption and, when there is an update, a button above it are placed up from
 * the bottom edge. Clicks go straight into the app state as the page and, for the update button,
 * the settings tab. The entry list, the caption's wording and its line breaks come from functions
 * that draw nothing.
 */
#include "gui/navigation.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "corvane/core/version.hpp"
#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/page_icons.hpp"
#include "gui/page_table.hpp"
#include "gui/widget_registry.hpp"
#include "gui/widgets.hpp"

namespace corvane::settings {

std::vector<NavEntry> navigation_entries(bool is_server) {
  std::vector<NavEntry> entries;
  for (const PageEntry& page : page_table()) {
    if (page.server_only && !is_server) continue;
    entries.push_back({page.page, page_icon_text(page.page), page.label});
  }
  return entries;
}

namespace {
constexpr std::string_view CAPTION_SEPARATOR = "  \u00B7  ";
}

// The service part is left out while the state is empty. Otherwise any state containing "Running",
// in that exact case, reads as running and every other one as stopped.
std::string navigation_caption(bool is_server, std::string_view service_state) {
  std::string caption = "Version " + std::string(APP_VERSION);
  caption += CAPTION_SEPARATOR;
  caption += is_server ? "Server" : "Client";
  if (!service_state.empty()) {
    caption += CAPTION_SEPARATOR;
    caption += service_state.find("Running") != std::string_view::npos ? "Service running" : "Service stopped";
  }
  return caption;
}

// Breaks only at separators and fills each line as far as it goes. If "Version 1" and "Server" fit
// side by side but "Service running" does not, the result is two lines, and the separator at the
// break is dropped. A part wider than `width` still gets a line of its own, uncut.
std::vector<std::string> caption_lines(std::string_view caption, float width,
                                       const std::function<float(std::string_view)>& measure) {
  if (measure(caption) <= width) return {std::string(caption)};
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= caption.size();) {
    // After the last part find() gives npos, which min() turns into the caption's size; `at` then
    // moves past the size and the loop ends.
    const std::size_t end = std::min(caption.find(CAPTION_SEPARATOR, at), caption.size());
    const std::string_view part = caption.substr(at, end - at);
    if (!lines.empty() && measure(lines.back() + std::string(CAPTION_SEPARATOR) + std::string(part)) <= width) {
      lines.back() += std::string(CAPTION_SEPARATOR) + std::string(part);
    } else {
      lines.emplace_back(part);
    }
    at = end + CAPTION_SEPARATOR.size();
  }
  return lines;
}

// False while no check has delivered a result, when the result holds no value, and when the value
// is empty.
bool update_available(const SettingsApp& app) {
  return app.update_result && app.update_result->has_value() && !(*app.update_result)->empty();
}

namespace {

void draw_brand_header(const std::optional<std::uint32_t>& logo) {
  ImGui::BeginGroup();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x + 10, at.y));
  if (logo) {
    // The 32-bit texture number is widened to pointer size before it is cast to ImGui's texture
    // type.
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*logo)), ImVec2(32, 32));
    ImGui::SameLine(0, 8);
  }
  // brand_title_column: name and tagline without spacing between them.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  ui::text("Corvane", color::white, Face::Bold, 17);
  ui::text("Keyboard and mouse sharing", color::muted, Face::Regular, 11);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::EndGroup();
}

// One entry: a 38-point high clickable rectangle with the icon and the label.
bool nav_entry(const NavEntry& e, bool current) {
  const float width = ui::available_width();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(e.label);
  // The button only reserves the rectangle and takes the clicks. Everything visible is painted
  // over it through the draw list, which leaves the cursor where the next entry belongs.
  const bool clicked = ImGui::InvisibleButton(e.label, ImVec2(width, 38));
  ImGui::PopID();
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + width, at.y + 38);
  if (current) {
    dl->AddRectFilled(at, end, color::accent, 8);
  } else if (hovered) {
    dl->AddRectFilled(at, end, color::nav_hover, 8);
  }
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImU32 ink = current ? color::white : color::nav_text;
  {
    ImFont* f = font(Face::Regular, 15);
    // The scaled height is used both to draw and to centre: at a height of 15 the icon starts (38
    // - 15) / 2 = 11.5 below the top of the entry.
    const float h = f->FontSize * ImGui::GetIO().FontGlobalScale;
    dl->AddText(f, h, ImVec2(at.x + 14, at.y + (38 - h) / 2), ink, e.icon.c_str());
  }
  {
    ImFont* f = font(Face::Regular, 14);
    const float h = f->FontSize * ImGui::GetIO().FontGlobalScale;
    dl->AddText(f, h, ImVec2(at.x + 42, at.y + (38 - h) / 2), ink, e.label);
  }
  return clicked;
}

}  // namespace

void draw_navigation(SettingsApp& app) {
  draw_brand_header(app.logo_texture);
  // ImGui has already added the item spacing after the header, so it is taken off to leave a gap
  // of exactly 22.
  ui::add_space(22 - ImGui::GetStyle().ItemSpacing.y);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  for (const NavEntry& e : navigation_entries(app.is_server)) {
    // The page changes in the middle of the loop, so entries after the clicked one are already
    // compared with the new page. The clicked entry itself shows as current from the next frame
    // on.
    if (nav_entry(e, app.page == e.page)) app.page = e.page;
  }
  ImGui::PopStyleVar();

  // draw_service_pill: laid out from the bottom edge up.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float left = window->WorkRect.Min.x;
  // The running upper edge of what is placed so far. Each block subtracts its own height before
  // drawing, so the order of the blocks decides how they stack.
  float bottom = window->WorkRect.Max.y - 4;
  const std::string caption = navigation_caption(app.is_server, app.status.service);
  {
    // pill_caption_row: 12 points in; where the panel is too narrow for the whole
    // caption, its parts go on lines of their own.
    ScopedFont small(Face::Regular, 11);
    const float width = window->WorkRect.Max.x - (left + 12);
    // Measured while the small font is pushed, so the breaks fit the size at which the lines are
    // drawn.
    const std::vector<std::string> lines = caption_lines(
        caption, width, [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; });
    const float line_height = ImGui::GetTextLineHeight();
    // Moves up by all lines at once; line i is then placed downwards from there, which keeps the
    // reading order.
    bottom -= line_height * static_cast<float>(lines.size());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ImGui::SetCursorScreenPos(ImVec2(left + 12, bottom + line_height * static_cast<float>(i)));
      ui::text(lines[i], color::muted, Face::Regular, 11, true);
    }
    ImGui::PopStyleVar();
    // Tests read the caption whole.
    if (lines.size() > 1)
      note_drawn_text(caption, "", left + 12, bottom, left + 12 + width,
                      bottom + line_height * static_cast<float>(lines.size()));
  }
  if (update_available(app)) {
    ScopedFont f(Face::Regular, 12);
    const char* label = "\u2B06  Update available";
    // Leaves 14 points on each side of the label.
    const ImVec2 size(ImGui::CalcTextSize(label).x + 28, 30);
    // 8 points of gap above the caption, then the button's own height.
    bottom -= 8 + size.y;
    ImGui::SetCursorScreenPos(ImVec2(left, bottom));
    ImGui::PushStyleColor(ImGuiCol_Button, color::accent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color::accent_hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, color::accent_hover);
    ImGui::PushStyleColor(ImGuiCol_Text, color::white);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    if (ImGui::Button(label, size)) {
      app.page = Page::Settings;
      app.settings_tab = SettingsTab::Updates;
    }
    // The counts must match the two style variables and four colours pushed above, or the styles
    // would leak into later widgets.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
  }
}

}  // namespace corvane::settings
