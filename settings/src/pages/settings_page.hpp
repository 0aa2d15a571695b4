// The Settings page: a 196-point column of tab entries (General, Updates, System
// Information) with the version under it, and the selected tab's cards beside it.
#pragma once

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

inline constexpr float SETTINGS_TAB_BAR_WIDTH = 196;

// The tab content's width for the width available to the page: the rest beside the
// tab bar and a 30-point gap, at least 300 and at most 760.
float settings_content_width(float available);

struct SettingsTabEntry {
  SettingsTab tab;
  const char* icon;
  const char* label;
};
inline constexpr SettingsTabEntry SETTINGS_TABS[] = {
    {SettingsTab::General, "\u2699", "General"},
    {SettingsTab::Updates, "\u27F3", "Updates"},
    {SettingsTab::SystemInformation, "\u2139", "System Information"},
};

void draw_settings_page(SettingsApp& app, float content_width, const Host& host);

// The tab column; a click selects a tab, and one on System Information also empties
// the cached system information so it is collected again.
void draw_settings_tab_bar(SettingsTab& tab, std::vector<SystemInfoRow>& system_info);

}  // namespace corvane::settings
