// The current page inside the central panel's scroll area: its title, its one-line
// description and its sections, each in a card. Declared here, for the central panel;
// defined with the pages (pages/page_dispatch.cpp).
#pragma once

#include <string>
#include <vector>

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// Limits the area to `content_width` and draws the page of `app.page` (not the
// Documentation page, which the central panel draws itself).
void page_dispatch(SettingsApp& app, const std::vector<std::string>& warnings, float content_width, const Host& host);

}  // namespace corvane::settings
