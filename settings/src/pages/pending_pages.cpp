#include "pages/pending_pages.hpp"

#include "app/layout.hpp"
#include "app/widgets.hpp"

namespace corvane::settings {
namespace {

void pending_card(std::string_view heading, std::string_view body) {
  ui::SectionCard card;
  ui::section_heading(heading);
  ui::muted_label(body);
}

}  // namespace

void draw_updates_tab(SettingsApp&) {
  ui::tab_title("Updates");
  pending_card("Update check", "Checking for updates is not part of this build yet.");
}

}  // namespace corvane::settings
