#include "gui/page_table.hpp"

#include "corvane/proto/utf8.hpp"
#include "gui/layout.hpp"
#include "pages/clipboard_files_page.hpp"
#include "pages/documentation_page.hpp"
#include "pages/overview_page.hpp"
#include "pages/pairing_page.hpp"
#include "pages/screen_layout_page.hpp"
#include "pages/settings_page.hpp"

namespace corvane::settings {
namespace {

// The build reads each row's "0x..., IconFace::..." pair (settings/gui.cmake): keep
// the page, the icon and its face on the row's first line.
constexpr PageEntry PAGES[] = {
    {Page::Overview, 0x2302, IconFace::Text, "Overview",
     "This computer shares its keyboard and mouse with the computers in your screen layout.",
     "This computer is controlled by the server's keyboard and mouse.", false, false,
     [](SettingsApp& app, const PageContext& c) { draw_overview_page(app, c.warnings, c.host); }},
    {Page::ScreenLayout, 0x1F5B5, IconFace::Symbols, "Screen layout",
     "Drag computers to match where they sit on your desk. Neighbouring squares are connected along that edge.",
     "Drag computers to match where they sit on your desk. Neighbouring squares are connected along that edge.", true,
     false, [](SettingsApp& app, const PageContext&) { draw_screen_layout_page(app); }},
    {Page::Pairing, 0x1F517, IconFace::Symbols, "Pairing",
     "Computers check each other's fingerprints so nobody else can connect or listen in.",
     "Computers check each other's fingerprints so nobody else can connect or listen in.", false, false,
     [](SettingsApp& app, const PageContext&) { draw_pairing_page(app); }},
    {Page::ClipboardFiles, 0x1F4CB, IconFace::Symbols, "Clipboard & files",
     "What travels between your computers besides the keyboard and mouse.",
     "What travels between your computers besides the keyboard and mouse.", false, false,
     [](SettingsApp& app, const PageContext&) { draw_clipboard_files_page(app); }},
    {Page::Documentation, 0x1F4D6, IconFace::Symbols, "Documentation", "", "", false, true,
     [](SettingsApp& app, const PageContext& c) { draw_documentation_page(app, c.host); }},
    {Page::Settings, 0x2699, IconFace::Text, "Settings", "", "", false, false,
     [](SettingsApp& app, const PageContext& c) {
       draw_settings_page(app, settings_content_width(ui::available_width()), c.host);
     }},
};

}  // namespace

std::span<const PageEntry> page_table() { return PAGES; }

const PageEntry& page_entry(Page page) {
  for (const PageEntry& e : PAGES) {
    if (e.page == page) return e;
  }
  return PAGES[0];
}

std::string page_icon_text(const PageEntry& entry) {
  std::string out;
  utf8::append(out, entry.icon);
  return out;
}

}  // namespace corvane::settings
