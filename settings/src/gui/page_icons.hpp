// The navigation icon of each page. Their one source is settings/resources/page_icons.txt:
// the build keeps each glyph in the font subset that draws it and hands the list to
// the program, which draws the icons from it and bakes their glyphs (fonts.cpp).
#pragma once

#include <span>
#include <string>

#include "state/page.hpp"

namespace corvane::settings {

// Which embedded face holds an icon's glyph: the text faces (DejaVu) or Symbola.
enum class IconFace { Text, Symbols };

struct PageIcon {
  Page page;
  char32_t code_point;
  IconFace face;
};

// Every page's icon, in the file's order.
std::span<const PageIcon> page_icons();

// The icon of `page` as UTF-8 text; empty when the list has none.
std::string page_icon_text(Page page);

}  // namespace corvane::settings
