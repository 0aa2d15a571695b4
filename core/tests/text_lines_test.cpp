/*
 * Checks how text is cut into lines and how the last n lines are joined again with line feeds.
 */
#include "corvane/core/text_lines.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(TextLines, SplitsAtLineFeedsDroppingTheCarriageReturnBefore) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  // A final line feed ends a line and starts no new one; a carriage return with no line feed after
  // it stays.
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\rb\r", {"a\rb\r"}},
      {"x\r\n\r\ny\n", {"x", "", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_lines(c.text), c.lines);
  }
}

TEST(TextLines, LastLinesJoinedWithoutAFinalLineFeed) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string out;
  };
  // n may exceed the line count, and empty lines count: the last 2 of "a", "", "b" give "\nb".
  const std::vector<Case> cases = {
      {"", 5, ""},   {"a", 5, "a"},          {"a\nb\n", 5, "a\nb"}, {"a\r\nb\r\nc", 2, "b\nc"},
      {"\n", 5, ""}, {"a\n\nb\n", 2, "\nb"}, {"a\rb\n", 1, "a\rb"}, {"a\nb", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(last_lines(c.text, c.n), c.out);
  }
}

}  // namespace
}  // namespace corvane
