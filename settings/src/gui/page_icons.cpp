/*
 * Builds the icon list at compile time from an included table and finds a page's icon by walking
 * it, the first match winning.
 */
#include "gui/page_icons.hpp"

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

constexpr PageIcon ICONS[] = {
#include "page_icons.inc"
};

}  // namespace

std::span<const PageIcon> page_icons() { return ICONS; }

std::string page_icon_text(Page page) {
  std::string out;
  for (const PageIcon& icon : ICONS) {
    if (icon.page == page) {
      utf8::append(out, icon.code_point);
      break;
    }
  }
  return out;
}

}  // namespace corvane::settings
