// Text as it is drawn: right-to-left runs ordered, Arabic letters joined, lines of a
// right-to-left paragraph, and where carets and selections stand on such a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/bidi_paragraph.hpp"
#include "text/caret_map.hpp"

namespace corvane::settings {
namespace {

// Every glyph one unit wide.
float unit(char32_t) { return 1.0f; }

TEST(NeedsBidi, OnlyRightToLeftLettersAndBidiControlsNeedIt) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"desk", false},
      {"d\u00E9j\u00E0 vu \u03BB", false},
      {"\u4E66\u623F \uD0DC\uBE14\uB9BF", false},   // Chinese, Korean
      {"\u0661\u0662\u0663", false},                // Arabic-Indic digits alone keep their order
      {"\u05E9\u05DC\u05D5\u05DD", true},           // Hebrew
      {"pc-\u0645\u0631\u062D\u0628\u0627", true},  // Arabic after Latin
      {"a\u200Fb", true},                           // right-to-left mark
      {"x\u2067y\u2069", true},                     // right-to-left isolate
      {"\xFF\xFE broken", false},                   // malformed bytes
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(needs_bidi(text), expected) << text;
}

TEST(BidiParagraph, LinesAreOrderedAndJoinedAsTheyAreRead) {
  struct Case {
    const char* text;
    BaseDirection base;
    const char* visual;
    bool rtl;
  };
  const Case cases[] = {
      // Hebrew right to left; digits keep their own order and stay with the name.
      {"\u05E9\u05DC\u05D5\u05DD", BaseDirection::Auto, "\u05DD\u05D5\u05DC\u05E9", true},
      {"\u05DE\u05D7\u05E9\u05D1 12", BaseDirection::Auto, "12 \u05D1\u05E9\u05D7\u05DE", true},
      // Arabic letters in their joined forms: seen initial, lam-alef ligature (final),
      // meem alone, read from the right.
      {"\u0633\u0644\u0627\u0645", BaseDirection::Auto, "\uFEE1\uFEFC\uFEB3", true},
      {"\u0645\u0631\u062D\u0628\u0627", BaseDirection::Auto, "\uFE8E\uFE92\uFEA3\uFEAE\uFEE3", true},
      // A path: left to right, the folder's name within it right to left.
      {"/home/\u05D3\u05E0\u05D4/docs", BaseDirection::Auto, "/home/\u05D4\u05E0\u05D3/docs", false},
      // A program sentence quoting a name stays a left-to-right sentence.
      {"'\u05D3\u05E0\u05D4' has no fingerprint", BaseDirection::LeftToRight, "'\u05D4\u05E0\u05D3' has no fingerprint",
       false},
      // Brackets mirrored inside a right-to-left run.
      {"(\u05D3\u05E0\u05D4)", BaseDirection::Auto, "(\u05D4\u05E0\u05D3)", true},
      // Marks that draw nothing are left out.
      {"a\u200Fb", BaseDirection::Auto, "ab", false},
      {"\u2067\u05D3\u05E0\u05D4\u2069 pc", BaseDirection::Auto, "\u05D4\u05E0\u05D3 pc", false},
      // Nothing to do for Latin or Chinese.
      {"laptop 2", BaseDirection::Auto, "laptop 2", false},
      {"\u4E66\u623F", BaseDirection::Auto, "\u4E66\u623F", false},
      {"", BaseDirection::Auto, "", false},
  };
  for (const Case& c : cases) {
    const BidiParagraph p(c.text, c.base);
    EXPECT_EQ(p.visual(), c.visual) << c.text;
    EXPECT_EQ(p.rtl(), c.rtl) << c.text;
  }
}

TEST(BidiParagraph, EachGlyphKnowsTheCharacterItDraws) {
  // The ligature stands for both letters: it is drawn for the alef; the lam draws nothing.
  const BidiParagraph p("\u0633\u0644\u0627\u0645", BaseDirection::Auto);
  const std::vector<VisualGlyph> expected = {{0xFEE1, 3, 1}, {0xFEFC, 2, 1}, {0xFEB3, 0, 1}};
  EXPECT_EQ(p.line(), expected);
  EXPECT_EQ(p.size(), 4u);
}

TEST(BidiParagraph, ARightToLeftParagraphWrapsIntoLinesThatEachReadFromTheRight) {
  // Three words of three letters: two fit on a line of 7.
  const BidiParagraph p("\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5 \u05D6\u05D7\u05D8", BaseDirection::Auto);
  const std::vector<LineRange> lines = p.wrap(7, unit);
  ASSERT_EQ(lines, (std::vector<LineRange>{{0, 7}, {8, 11}}));
  // The first words on the first line, the first of them at its right end.
  EXPECT_EQ(p.visual(lines[0].begin, lines[0].end), "\u05D5\u05D4\u05D3 \u05D2\u05D1\u05D0");
  EXPECT_EQ(p.visual(lines[1].begin, lines[1].end), "\u05D8\u05D7\u05D6");
}

TEST(BidiParagraph, WrappingBreaksAtSpacesElseBetweenCharacters) {
  struct Case {
    const char* text;
    float width;
    std::vector<LineRange> lines;
  };
  const Case cases[] = {
      {"", 5, {{0, 0}}},
      {"abc", 5, {{0, 3}}},
      {"abc def", 5, {{0, 3}, {4, 7}}},
      {"abc   def", 5, {{0, 3}, {6, 9}}},  // spaces run past the edge, none start a line
      {"abcdefgh", 3, {{0, 3}, {3, 6}, {6, 8}}},
      {"ab cdefgh", 3, {{0, 2}, {3, 6}, {6, 9}}},
      {"abc", 0, {{0, 1}, {1, 2}, {2, 3}}},  // at least one character a line
  };
  for (const Case& c : cases)
    EXPECT_EQ(BidiParagraph(c.text, BaseDirection::Auto).wrap(c.width, unit), c.lines) << c.text;
}

CaretMap caret_map(const BidiParagraph& p) { return CaretMap(p.line(), p.size(), unit); }

std::vector<float> all_carets(const CaretMap& m, std::size_t count) {
  std::vector<float> out;
  for (std::size_t i = 0; i <= count; ++i) out.push_back(m.x_of(i));
  return out;
}

TEST(CaretMap, TheCaretStandsBesideTheLetterItFollows) {
  struct Case {
    const char* text;
    std::vector<float> carets;  // x of caret 0, 1, ...
  };
  const Case cases[] = {
      {"abc", {0, 1, 2, 3}},
      // Right to left: the start at the right end.
      {"\u05D0\u05D1\u05D2", {3, 2, 1, 0}},
      // "cd" at the left of a right-to-left paragraph: every place reachable once.
      {"\u05D0\u05D1 cd", {5, 4, 3, 0, 1, 2}},
      // A Hebrew word after Latin: its start at its right end.
      {"ab \u05D0\u05D1", {0, 1, 2, 5, 4, 3}},
      // A mark that draws nothing shares the place of the letter before it.
      {"a\u200Fb", {0, 1, 1, 2}},
      // Seen, lam-alef (one glyph), meem.
      {"\u0633\u0644\u0627\u0645", {3, 2, 2, 1, 0}},
      {"", {0}},
  };
  for (const Case& c : cases) {
    const BidiParagraph p(c.text, BaseDirection::Auto);
    EXPECT_EQ(all_carets(caret_map(p), p.size()), c.carets) << c.text;
  }
}

TEST(CaretMap, AClickLandsBetweenTheLettersUnderThePointer) {
  const BidiParagraph hebrew("\u05D0\u05D1\u05D2", BaseDirection::Auto);
  const CaretMap m = caret_map(hebrew);
  EXPECT_EQ(m.caret_at(2.9f), 0u);   // right half of the first letter: before it
  EXPECT_EQ(m.caret_at(2.2f), 1u);   // its left half: after it
  EXPECT_EQ(m.caret_at(0.1f), 3u);   // the left end: the end of the text
  EXPECT_EQ(m.caret_at(-5.0f), 3u);  // left of the text
  EXPECT_EQ(m.caret_at(9.0f), 0u);   // right of it
  // Every caret of a mixed line is found again where it is drawn.
  const BidiParagraph mixed("\u05D0\u05D1 cd", BaseDirection::Auto);
  const CaretMap mm = caret_map(mixed);
  for (std::size_t i = 0; i <= mixed.size(); ++i) {
    // A little inside the glyph on either side of the caret.
    const float x = mm.x_of(i);
    const std::size_t left = mm.caret_at(x - 0.2f), right = mm.caret_at(x + 0.2f);
    EXPECT_TRUE(left == i || right == i) << "caret " << i << " at " << x;
  }
}

TEST(CaretMap, ArrowKeysMoveTheCaretTheWayTheyPoint) {
  const BidiParagraph p("\u05D0\u05D1 cd", BaseDirection::Auto);  // drawn "cd בא"
  const CaretMap m = caret_map(p);
  // From the start (right end) to the left end, one place at a time.
  std::vector<float> seen;
  std::size_t caret = 0;
  for (int i = 0; i < 8; ++i) {
    seen.push_back(m.x_of(caret));
    caret = m.step(caret, -1);
  }
  EXPECT_EQ(seen, (std::vector<float>{5, 4, 3, 2, 1, 0, 0, 0}));
  // And back to the right.
  EXPECT_EQ(m.x_of(m.step(caret, +1)), 1);
  EXPECT_EQ(m.step(0, +1), 0u);  // the right end already
}

TEST(CaretMap, ASelectionCoversExactlyTheChosenLetters) {
  const BidiParagraph p("ab \u05D0\u05D1\u05D2 cd", BaseDirection::Auto);  // drawn "ab גבא cd"
  const CaretMap m = caret_map(p);
  // "b" and the first Hebrew letter, which is drawn at the right end of its word.
  EXPECT_EQ(m.spans(1, 4), (std::vector<Span>{{1, 3}, {5, 6}}));
  EXPECT_EQ(m.spans(4, 1), m.spans(1, 4));
  EXPECT_EQ(m.spans(3, 6), (std::vector<Span>{{3, 6}}));  // the whole Hebrew word
  EXPECT_TRUE(m.spans(2, 2).empty());
  EXPECT_EQ(m.extent(3), (Span{5, 6}));
  EXPECT_EQ(m.width(), 9);
}

}  // namespace
}  // namespace corvane::settings
