/*
 * Each function hands a heading and one line of text to a shared helper that draws them as a card;
 * the documentation page and the system information tab put their own title above it. The app
 * parameter is unnamed because nothing here reads or changes the state.
 */
#include "pages/pending_pages.hpp"

#include "app/layout.hpp"
#include "app/widgets.hpp"

namespace corvane::settings {
namespace {

void pending_card(std::string_view heading, std::string_view body) {
  // Lives until the function returns, so the heading and the body are both drawn while the card is
  // open.
  ui::SectionCard card;
  ui::section_heading(heading);
  ui::muted_label(body);
}

}  // namespace

void draw_screen_layout_page(SettingsApp&) {
  pending_card("Layout", "The layout editor is not part of this build yet. Edit the [[server.screens]] entries "
                         "of the configuration file to place computers.");
}

void draw_pairing_page(SettingsApp&) {
  pending_card("Fingerprints", "Pairing is not part of this build yet. Run \"corvane fingerprint\" on each "
                               "computer and enter the fingerprints in the configuration file.");
}

void draw_documentation_page(SettingsApp&) {
  ui::page_heading("Documentation");
  ui::add_space(14);
  pending_card("User guide", "The built-in user guide is not part of this build yet.");
}

void draw_system_information_tab(SettingsApp&) {
  ui::tab_title("System Information");
  pending_card("This computer", "The system information is not part of this build yet.");
}

}  // namespace corvane::settings
