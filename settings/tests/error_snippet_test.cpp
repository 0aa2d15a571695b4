// The configuration reader's error text split into prose and the quoted source line
// with the position of its carets.
#include "document/error_snippet.hpp"

#include <gtest/gtest.h>

#include "corvane/core/config.hpp"

namespace corvane::settings {
namespace {

TEST(ErrorSnippet, TheReadersTextGivesItsSourceLineAndCaretColumn) {
  const std::string prefix = "The existing configuration could not be read and will be replaced when you save: ";
  // The reader's own text for a value after two two-byte characters.
  const auto parsed = parse_config("name = \"\u00E9\u00E9\" 7\n");
  ASSERT_FALSE(parsed);
  const SplitErrorText split = split_error_snippet(prefix + parsed.error().display());
  ASSERT_TRUE(split.snippet);
  EXPECT_EQ(split.before, prefix + "TOML parse error at line 1, column 13");
  EXPECT_EQ(split.snippet->line_number, "1");
  EXPECT_EQ(split.snippet->source, "name = \"\u00E9\u00E9\" 7");
  EXPECT_EQ(split.snippet->column, 13u);  // characters, not bytes: the '7'
  EXPECT_FALSE(split.after.empty());
}

TEST(ErrorSnippet, TextsWithoutASnippetAreProse) {
  struct Case {
    std::string text;
    SplitErrorText split;
  } cases[] = {
      {"plain words\n", {"plain words", std::nullopt, ""}},
      {"12 | a line without carets\nmore", {"12 | a line without carets\nmore", std::nullopt, ""}},
      {"at\n   |\n12 | x = ]\n   |     ^^\nbad", {"at", ErrorSnippet{"12", "x = ]", 5, 2}, "bad"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_error_snippet(c.text), c.split) << c.text;
}

}  // namespace
}  // namespace corvane::settings
