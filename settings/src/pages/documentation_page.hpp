// The Documentation page: the built-in guide as styled text in a scrolling panel, the
// search field that marks matching blocks and scrolls to the first, the "ON THIS PAGE"
// outline of its sections, and "Open as Markdown". It lays itself out over the whole
// central panel.
#pragma once

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

void draw_documentation_page(SettingsApp& app, const Host& host);

// The heading row: title and description, the search field, "Open as Markdown".
void docs_header(SettingsApp& app, const Host& host);
// The content panel with the blocks, and the outline beside it.
void docs_body(SettingsApp& app);

// The width of the content panel for the width available to the page.
float docs_panel_width(float available);

}  // namespace corvane::settings
