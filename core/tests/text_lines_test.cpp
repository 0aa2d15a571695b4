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

}  // namespace
}  // namespace corvane
