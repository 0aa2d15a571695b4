/*
 * Holds the fixed table that describes the pages: label, a description for each role, flags and
 * the function that draws the page. page_table hands out the entries in order and page_entry finds
 * one by its Page value; page_dispatch uses the latter to draw the current page. Adding a page
 * means adding an entry here.
 */
#include "gui/page_table.hpp"

#include "gui/layout.hpp"
#include "pages/clipboard_files_page.hpp"
#include "pages/documentation_page.hpp"
#include "pages/overview_page.hpp"
#include "pages/pairing_page.hpp"
#include "pages/screen_layout_page.hpp"
#include "pages/settings_page.hpp"

namespace corvane::settings {
namespace {

// The lambdas capture nothing and take what they need from their arguments, which lets the table
// be a compile-time constant. The initialisers must keep the order in which PageEntry declares its
// fields. An empty description makes page_dispatch leave that line out.
constexpr PageEntry PAGES[] = {
    {.page = Page::Overview,
     .label = "Overview",
     .server_description = "This computer shares its keyboard and mouse with the computers in your screen layout.",
     .client_description = "This computer is controlled by the server's keyboard and mouse.",
     .server_only = false,
     .whole_panel = false,
     .draw = [](SettingsApp& app, const PageContext& c) { draw_overview_page(app, c.warnings, c.host); }},
    {.page = Page::ScreenLayout,
     .label = "Screen layout",
     .server_description =
         "Drag computers to match where they sit on your desk. Neighbouring squares are connected along that edge.",
     .client_description =
         "Drag computers to match where they sit on your desk. Neighbouring squares are connected along that edge.",
     .server_only = true,
     .whole_panel = false,
     .draw = [](SettingsApp& app, const PageContext&) { draw_screen_layout_page(app); }},
    {.page = Page::Pairing,
     .label = "Pairing",
     .server_description = "Computers check each other's fingerprints so nobody else can connect or listen in.",
     .client_description = "Computers check each other's fingerprints so nobody else can connect or listen in.",
     .server_only = false,
     .whole_panel = false,
     .draw = [](SettingsApp& app, const PageContext&) { draw_pairing_page(app); }},
    {.page = Page::ClipboardFiles,
     .label = "Clipboard & files",
     .server_description = "What travels between your computers besides the keyboard and mouse.",
     .client_description = "What travels between your computers besides the keyboard and mouse.",
     .server_only = false,
     .whole_panel = false,
     .draw = [](SettingsApp& app, const PageContext&) { draw_clipboard_files_page(app); }},
    {.page = Page::Documentation,
     .label = "Documentation",
     .server_description = "",
     .client_description = "",
     .server_only = false,
     .whole_panel = true,
     .draw = [](SettingsApp& app, const PageContext& c) { draw_documentation_page(app, c.host); }},
    {.page = Page::Settings,
     .label = "Settings",
     .server_description = "",
     .client_description = "",
     .server_only = false,
     .whole_panel = false,
     .draw =
         [](SettingsApp& app, const PageContext& c) {
           // The width is worked out while drawing, as the available width is known only inside
           // the current layout.
           draw_settings_page(app, settings_content_width(ui::available_width()), c.host);
         }},
};

}  // namespace

// The span refers to static storage, so callers may keep it.
std::span<const PageEntry> page_table() { return PAGES; }

const PageEntry& page_entry(Page page) {
  for (const PageEntry& e : PAGES) {
    if (e.page == page) return e;
  }
  // A value without an entry falls back to the first one, Overview, so the returned reference is
  // valid for any input; keep Overview first.
  return PAGES[0];
}

}  // namespace corvane::settings
