// The navigation icons come from one list that the build and the program both read:
// every page has exactly one, and the fonts the navigation draws it with hold its glyph
// (the build kept it in the font subset).
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/fonts.hpp"
#include "gui/page_icons.hpp"
#include "gui/page_table.hpp"
#include "gui_harness.hpp"

namespace corvane::settings::testing {
namespace {

TEST(PageIcons, EveryPageHasOneIconWhoseGlyphTheFontsHold) {
  GuiHarness gui(SettingsApp{}, Host{});  // the program's fonts, as the window bakes them
  for (const PageEntry& page : page_table()) {
    SCOPED_TRACE(page.label);
    const auto icons = page_icons();
    EXPECT_EQ(std::ranges::count_if(icons, [&](const PageIcon& i) { return i.page == page.page; }), 1);
    const auto icon = std::ranges::find_if(icons, [&](const PageIcon& i) { return i.page == page.page; });
    ASSERT_NE(icon, icons.end());
    // The navigation draws the icons in the regular face at 15 points.
    EXPECT_NE(font(Face::Regular, 15)->FindGlyphNoFallback(static_cast<ImWchar>(icon->code_point)), nullptr);
    EXPECT_FALSE(page_icon_text(page.page).empty());
  }
  EXPECT_EQ(page_icons().size(), page_table().size());
}

}  // namespace
}  // namespace corvane::settings::testing
