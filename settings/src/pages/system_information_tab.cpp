#include "pages/system_information_tab.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/theme.hpp"
#include "gui/widgets.hpp"
#include "state/app_system_info.hpp"
#include "system/platform_sources.hpp"

namespace corvane::settings {
namespace {

constexpr const char* TITLE = "System Information";
constexpr const char* COPY = "Copy to clipboard";
constexpr const char* REFRESH = "Refresh";

}  // namespace

void system_info_tab(SettingsApp& app) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_width = ui::available_width();
  ImFont* title_font = font(Face::Bold, 18);
  const float title_height = title_font->FontSize * ImGui::GetIO().FontGlobalScale;
  const float title_width = title_font->CalcTextSizeA(title_height, FLT_MAX, 0, TITLE).x;
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (WIDGET_HEIGHT - title_height) / 2));
  ui::text(TITLE, color::text, Face::Bold, 18);

  // From the right edge leftwards: "Copy to clipboard", then "Refresh"; on a row of
  // their own below the title when the column is too narrow for both.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float buttons = ui::button_width(REFRESH) + spacing + ui::button_width(COPY);
  const bool below = title_width + 2 * spacing + buttons > row_width;
  const float buttons_y = below ? row.y + WIDGET_HEIGHT + ImGui::GetStyle().ItemSpacing.y : row.y;
  ImGui::SetCursorScreenPos(ImVec2(row.x + std::max(0.0f, row_width - buttons), buttons_y));
  if (ui::button(REFRESH)) app.system_info.clear();
  ImGui::SameLine();
  if (ui::button(COPY)) {
    ImGui::SetClipboardText(system_info_text(app.system_info).c_str());
    app.status_message = StatusMessage{true, "System information copied."};
  }
  ImGui::SetCursorScreenPos(ImVec2(row.x, buttons_y + WIDGET_HEIGHT));
  ImGui::Dummy(ImVec2(0, 0));
}

void system_info_rows(const std::vector<SystemInfoRow>& rows) {
  for (const SystemInfoRow& r : rows) ui::key_value_row(r.key, r.value);
}

void system_requirements_note() {
  ui::section_heading("System requirements");
  ui::muted_label(system_requirements());
}

void draw_system_information_tab(SettingsApp& app, const Host& host) {
  system_info_tab(app);
  // Collected on the first drawing and again after "Refresh" or a click on the tab
  // entry; the rows stay the same in between.
  if (app.system_info.empty()) app.system_info = collect_app_system_info(app, host.system_sources);
  {
    ui::SectionCard card;
    system_info_rows(app.system_info);
  }
  {
    ui::SectionCard card;
    system_requirements_note();
  }
}

}  // namespace corvane::settings
