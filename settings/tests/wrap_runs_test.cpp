#include "docs/wrap_runs.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

// One unit per character, two for bold ones.
float measure(const InlineRun& run, std::string_view text) {
  float n = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8::decode(text, i).length) n += 1;
  return run.bold ? 2 * n : n;
}

// The lines as text, pieces separated by '|'.
std::vector<std::string> shape(const std::vector<WrappedLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string s;
    for (std::size_t i = 0; i < line.pieces.size(); ++i) s += (i ? "|" : "") + line.pieces[i].text;
    out.push_back(s);
  }
  return out;
}

TEST(WrapRuns, BreaksAtSpacesKeepingWordsWhole) {
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", 10, {}},
      {"short text", 20, {"short text"}},
      {"one two three four", 9, {"one two ", "three ", "four"}},
      // A word spanning a bold run and a comma moves as one.
      {"see **bold**, then", 10, {"see ", "bold|, ", "then"}},
      // Leading spaces of a line are dropped; inner runs of spaces kept.
      {"  lead  x", 4, {"lead  ", "x"}},
      // A word wider than a line is broken between characters (UTF-8 kept whole).
      {"ab ÄÖÜäöüß cd", 4, {"ab ", "ÄÖÜä", "öüß ", "cd"}},
      // A path wider than a line is broken after its separators; only a name still
      // too wide is broken between characters.
      {"`C:\\ProgramData\\Corvane`", 12, {"C:\\", "ProgramData\\", "Corvane"}},
      {"`C:\\ProgramData\\Corvane`", 15, {"C:\\ProgramData\\", "Corvane"}},
      {"`~/.config/corvane/corvane.toml` x", 18, {"~/.config/corvane/", "corvane.toml| x"}},
      {"`C:\\ProgramData\\Corvane`", 8, {"C:\\", "ProgramD", "ata\\", "Corvane"}},
      {"a\nb", 10, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shape(wrap_inline_runs(split_inline_runs(c.text), c.width, measure)), c.lines);
  }
}

TEST(WrapRuns, ExtentIsTheWidestWordAndTheWidestLine) {
  struct Case {
    std::string text;
    float word, line;
  } cases[] = {
      {"", 0, 0},
      {"one three", 5, 9},
      {"a **bb**, c", 5, 9},  // "bb," is one word: 2 * 2 in bold and 1
      {"`C:\\ProgramData` x\nlonger line", 14, 16},
  };
  for (const auto& c : cases) {
    const InlineExtent e = inline_extent(split_inline_runs(c.text), measure);
    EXPECT_EQ(e.widest_word, c.word) << c.text;
    EXPECT_EQ(e.one_line, c.line) << c.text;
  }
}

TEST(WrapRuns, PositionsAndWidthsFollowTheMeasure) {
  const auto runs = split_inline_runs("a **bb** `c` dd");
  const auto lines = wrap_inline_runs(runs, 100, measure);
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<PlacedPiece> expected = {
      {0, "a ", 0, 2}, {1, "bb", 2, 4}, {2, " ", 6, 1}, {3, "c", 7, 1}, {4, " dd", 8, 3}};
  EXPECT_EQ(lines[0].pieces, expected);
  EXPECT_EQ(lines[0].width, 11);

  // Trailing spaces do not count toward a line's width.
  const auto wrapped = wrap_inline_runs(split_inline_runs("ab cd"), 3, measure);
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0].width, 2);
  EXPECT_EQ(wrapped[1].pieces[0].x, 0);
}

}  // namespace
}  // namespace corvane::settings
