/*
 * Draws the load error first, so that it heads whichever page follows, then gives the rest of the
 * panel to the current page. A whole-panel page draws straight into it; the others go through
 * page_dispatch inside a child window with a transparent background.
 */
#include "gui/central_panel.hpp"

#include <imgui.h>

#include <algorithm>

#include "gui/colors.hpp"
#include "gui/error_note.hpp"
#include "gui/layout.hpp"
#include "gui/page_dispatch.hpp"
#include "gui/page_table.hpp"
#include "gui/widgets.hpp"

namespace corvane::settings {

float page_content_width(float available) { return std::min(available - 16, MAX_PAGE_WIDTH); }

void draw_central_panel(SettingsApp& app, const std::vector<std::string>& warnings, const Host& host) {
  if (app.load_error) ui::error_note(color::error_fill, color::error, *app.load_error);
  if (const PageEntry& page = page_entry(app.page); page.whole_panel) {
    page.draw(app, PageContext{warnings, host});
    return;
  }
  const float width = page_content_width(ui::available_width());
  const ImVec2 area = ImGui::GetContentRegionAvail();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // One scroll area per page, so each page keeps its own scroll position.
  ImGui::PushID(static_cast<int>(app.page));
  if (ImGui::BeginChild("##page", area, ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground)) {
    page_dispatch(app, warnings, width, host);
  }
  // ImGui needs EndChild even when BeginChild returned false, so it stays outside the if; the ID
  // and colour pushes are undone after it.
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopStyleColor();
}

}  // namespace corvane::settings
