/*
 * Draws the tab column and, beside it, the cards of the selected tab. The column runs first and
 * writes a click straight into the app state, so the new tab's contents appear in the same frame.
 * Clearing the cached system information there also takes effect at once, because the tab that
 * reads it is drawn afterwards.
 */
#include "pages/settings_page.hpp"

#include <imgui.h>

#include <algorithm>

#include "corvane/core/version.hpp"
#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/widgets.hpp"
#include "pages/about_section.hpp"
#include "pages/general_tab.hpp"
#include "pages/system_information_tab.hpp"
#include "pages/updates_tab.hpp"

namespace corvane::settings {

float settings_content_width(float available) {
  // For example, 1000 gives 774 and is cut to 760, 900 gives 674, and 500 gives 274 and is raised
  // to 300, which together with the tab bar is nearly all of the 500.
  return std::min(760.0f, std::max(300.0f, available - SETTINGS_TAB_BAR_WIDTH - 30));
}

namespace {

bool tab_entry(const SettingsTabEntry& e, bool current) {
  // Read before the button below moves the cursor; the background and both texts are placed from
  // it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(SETTINGS_TAB_BAR_WIDTH, 34);
  // The label doubles as the ImGui ID, so no two entries may share one. The button draws nothing
  // itself: the fill goes in first and the texts over it.
  const bool clicked = ImGui::InvisibleButton(e.label, size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + size.x, at.y + size.y);
  if (current) {
    dl->AddRectFilled(at, end, color::accent_tint, 7);
  } else if (hovered) {
    dl->AddRectFilled(at, end, color::faint, 7);
  }
  const ImU32 ink = current ? color::accent : color::text;
  ImFont* f = font(Face::Regular, BODY_SIZE);
  // The explicit text size has to include the global scale, or the text would neither match the
  // rest nor sit in the middle. At a height of 14, the offset in the 34-high entry is 10.
  const float h = f->FontSize * ImGui::GetIO().FontGlobalScale;
  dl->AddText(f, h, ImVec2(at.x + 12, at.y + (size.y - h) / 2), ink, e.icon);
  dl->AddText(f, h, ImVec2(at.x + 36, at.y + (size.y - h) / 2), ink, e.label);
  return clicked;
}

void settings_tabs(SettingsApp& app, float content_width, const Host& host) {
  ui::ScopedWidth width(content_width);
  switch (app.settings_tab) {
    case SettingsTab::General:
      ui::tab_title("General");
      {
        // Each card has a block of its own so that it ends before the next one begins.
        ui::SectionCard card;
        this_computer_section(app);
      }
      if (app.is_server) {
        ui::SectionCard card;
        lock_key_section(app);
      }
      {
        ui::SectionCard card;
        logging_section(app, host);
      }
      {
        ui::SectionCard card;
        config_file_section(app);
      }
      {
        ui::SectionCard card;
        about_section();
      }
      {
        ui::SectionCard card;
        components_section();
      }
      break;
    case SettingsTab::Updates:
      draw_updates_tab(app, host);
      break;
    case SettingsTab::SystemInformation:
      draw_system_information_tab(app, host);
      break;
  }
}

}  // namespace

void draw_settings_tab_bar(SettingsTab& tab, std::vector<SystemInfoRow>& system_info) {
  // Grouped so that the caller's SameLine puts the contents beside the whole column, not beside
  // the version line.
  ImGui::BeginGroup();
  for (const SettingsTabEntry& e : SETTINGS_TABS) {
    // The clicked entry has already been drawn with its old look when the tab changes, so its
    // highlight follows in the next frame.
    if (tab_entry(e, tab == e.tab)) {
      tab = e.tab;
      // Happens even when this tab is already the selected one, so clicking it again collects
      // fresh rows.
      if (e.tab == SettingsTab::SystemInformation) system_info.clear();
    }
  }
  ui::add_space(10);
  ui::text("Corvane " + std::string(APP_VERSION), color::muted, Face::Regular, 12);
  ImGui::EndGroup();
}

void draw_settings_page(SettingsApp& app, float content_width, const Host& host) {
  draw_settings_tab_bar(app.settings_tab, app.system_info);
  ImGui::SameLine(0, 22);
  ImGui::BeginGroup();
  settings_tabs(app, content_width, host);
  ImGui::EndGroup();
}

}  // namespace corvane::settings
