// The central panel: the note about an unusable configuration file above every page,
// then the Documentation page, or any other page in a vertical scroll area at most
// 980 points wide.
#pragma once

#include <string>
#include <vector>

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

inline constexpr float MAX_PAGE_WIDTH = 980;

// The width of the page content for an available width: 16 points less, at most 980.
float page_content_width(float available);

void draw_central_panel(SettingsApp& app, const std::vector<std::string>& warnings, const Host& host);

}  // namespace corvane::settings
