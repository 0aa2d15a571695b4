// Every page of the window, described once: its navigation label (the label is also
// its title), its one-line description, whether only a server has it, and what draws
// it. The navigation and the central panel read this table; each page's icon is in
// settings/resources/page_icons.txt (page_icons.hpp). A new page: a Page value, a row
// in pages/page_table.cpp, its icon and its page file. Declared here, for the window
// shell that reads it; the rows and their drawing live with the pages.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// What a page's drawing gets besides the state.
struct PageContext {
  const std::vector<std::string>& warnings;  // the configuration's warnings
  const Host& host;
};

struct PageEntry {
  Page page;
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

}  // namespace corvane::settings
