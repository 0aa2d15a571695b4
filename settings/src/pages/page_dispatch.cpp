/*
 * Draws the current page's heading, description and content at the given width, followed by some
 * space at the bottom.
 */
#include "gui/page_dispatch.hpp"

#include <imgui.h>

#include "gui/layout.hpp"
#include "gui/page_table.hpp"
#include "gui/widgets.hpp"

namespace corvane::settings {

void page_dispatch(SettingsApp& app, const std::vector<std::string>& warnings, float content_width, const Host& host) {
  ui::ScopedWidth width(content_width);
  const PageEntry& page = page_entry(app.page);
  // A whole-panel page gets no heading here, and its draw function is not called from here either.
  if (!page.whole_panel) {
    const std::string_view description = app.is_server ? page.server_description : page.client_description;
    ui::page_heading(page.label);
    if (!description.empty()) ui::muted_label(description);
    ui::add_space(14);
    page.draw(app, PageContext{warnings, host});
  }
  ui::add_space(16);
  ImGui::Dummy(ImVec2(0, 0));
}

}  // namespace corvane::settings
