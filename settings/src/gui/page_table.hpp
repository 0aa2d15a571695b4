// Every page of the window, described once: its navigation icon and label (the label
// is also its title), its one-line description, whether only a server has it, and
// what draws it. The navigation, the central panel and the font atlas read this table;
// the build reads the icons' code points from page_table.cpp to keep those glyphs
// in the font subsets. A new page: a Page value, a row in pages/page_table.cpp and its
// page file. Declared here, for the window shell that reads it; the rows and their
// drawing live with the pages.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// Which embedded face holds an icon's glyph: the text faces (DejaVu) or Symbola.
enum class IconFace { Text, Symbols };

// What a page's drawing gets besides the state.
struct PageContext {
  const std::vector<std::string>& warnings;  // the configuration's warnings
  const Host& host;
};

struct PageEntry {
  Page page;
  char32_t icon;
  IconFace icon_face;
  const char* label;
  const char* server_description;  // empty: no description line
  const char* client_description;
  bool server_only;
  // Drawn with its title and description in the page's scroll area, or (the
  // documentation) given the central panel whole.
  bool whole_panel;
  void (*draw)(SettingsApp& app, const PageContext& context);
};

// The pages in the navigation's order.
std::span<const PageEntry> page_table();

const PageEntry& page_entry(Page page);

// The icon as UTF-8 text.
std::string page_icon_text(const PageEntry& entry);

}  // namespace corvane::settings
