// The System Information tab of the Settings page: what support needs to know about
// this computer, collected while the cached rows are empty, with "Copy to clipboard"
// and "Refresh", and the system requirements.
#pragma once

#include <vector>

#include "gui/host.hpp"
#include "state/settings_app.hpp"
#include "system/system_info_row.hpp"

namespace corvane::settings {

void draw_system_information_tab(SettingsApp& app, const Host& host);

// The tab's title with "Copy to clipboard" (rightmost) and "Refresh" beside it.
void system_info_tab(SettingsApp& app);
// One key/value row per entry.
void system_info_rows(const std::vector<SystemInfoRow>& rows);
void system_requirements_note();

}  // namespace corvane::settings
