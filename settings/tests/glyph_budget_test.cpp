// The glyph budget: a bounded set of glyphs in which those drawn longest ago make room
// for new ones, and those on screen now stay.
#include <gtest/gtest.h>

#include <vector>

#include "text/glyph_budget.hpp"

namespace corvane::settings {
namespace {

TEST(GlyphBudget, NewGlyphsAreAddedUntilItIsFull) {
  GlyphBudget b(3);
  EXPECT_FALSE(b.changed());
  EXPECT_TRUE(b.use(0, U'\u4E66'));
  EXPECT_TRUE(b.use(1, U'\u4E66'));  // each font bakes its own
  EXPECT_TRUE(b.use(0, U'\u4E66'));  // held already
  EXPECT_TRUE(b.changed());
  EXPECT_EQ(b.take(3), (std::vector<std::vector<char32_t>>{{U'\u4E66'}, {U'\u4E66'}, {}}));
  EXPECT_FALSE(b.changed());
  b.use(0, U'\u4E66');  // only drawn again: nothing to bake
  EXPECT_FALSE(b.changed());
  EXPECT_EQ(b.size(), 2u);
}

TEST(GlyphBudget, TheGlyphsDrawnLongestAgoMakeRoom) {
  GlyphBudget b(3);
  b.use(0, 'a');
  b.end_frame();
  b.use(0, 'b');
  b.end_frame();
  b.use(0, 'c');
  b.use(0, 'a');  // drawn again: now newer than b
  b.end_frame();
  b.take(1);
  EXPECT_TRUE(b.use(0, 'd'));
  EXPECT_FALSE(b.holds(0, 'b'));
  EXPECT_TRUE(b.holds(0, 'a'));
  EXPECT_TRUE(b.changed());
  EXPECT_EQ(b.take(1), (std::vector<std::vector<char32_t>>{{'a', 'c', 'd'}}));
  EXPECT_EQ(b.size(), 3u);
}

TEST(GlyphBudget, WhatIsOnScreenNowIsNeverGivenUp) {
  GlyphBudget b(2);
  b.use(0, 'a');
  b.end_frame();
  // One frame draws more than the budget holds: the first two stay, the third has no room.
  EXPECT_TRUE(b.use(0, 'b'));
  EXPECT_TRUE(b.use(0, 'c'));  // a was not drawn in this frame
  EXPECT_FALSE(b.use(0, 'd'));
  EXPECT_TRUE(b.holds(0, 'b'));
  EXPECT_TRUE(b.holds(0, 'c'));
  // In the next frame d finds room.
  b.end_frame();
  b.use(0, 'c');
  EXPECT_TRUE(b.use(0, 'd'));
  EXPECT_FALSE(b.holds(0, 'b'));
}

TEST(GlyphBudget, AFloodOfNamesLeavesRoomForTheNextOne) {
  // 300 names of 20 characters each pass through, a screenful at a time.
  GlyphBudget b(1000);
  char32_t next = 0x4E00;
  for (int screen = 0; screen < 30; ++screen) {
    for (int i = 0; i < 200; ++i) b.use(0, next++);
    b.end_frame();
  }
  EXPECT_EQ(b.size(), 1000u);
  // A Hangul name after them is baked; the last screen's characters are still held.
  for (const char32_t c : {U'\uD0DC', U'\uBE14', U'\uB9BF'}) EXPECT_TRUE(b.use(0, c));
  EXPECT_TRUE(b.holds(0, next - 1));
  EXPECT_TRUE(b.holds(0, next - 200));
  EXPECT_EQ(b.size(), 1000u);
}

}  // namespace
}  // namespace corvane::settings
