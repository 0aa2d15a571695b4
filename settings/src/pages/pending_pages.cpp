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

void draw_documentation_page(SettingsApp&) {
  ui::page_heading("Documentation");
  ui::add_space(14);
  pending_card("User guide", "The built-in user guide is not part of this build yet.");
}

void draw_updates_tab(SettingsApp&) {
  ui::tab_title("Updates");
  pending_card("Update check", "Checking for updates is not part of this build yet.");
}

void draw_system_information_tab(SettingsApp&) {
  ui::tab_title("System Information");
  pending_card("This computer", "The system information is not part of this build yet.");
}

}  // namespace corvane::settings
