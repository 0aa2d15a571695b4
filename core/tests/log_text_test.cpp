#include "corvane/core/log_text.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Loggable, ControlCharactersBecomeEscapesAndTheRestStays) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"laptop", "laptop"},
      {"Büro-PC \u00e9\u4e2d", "Büro-PC \u00e9\u4e2d"},
      {"a\\b 'c' \"d\"", "a\\b 'c' \"d\""},
      {"x\n2026-01-05T09:12:03.481220Z  INFO corvane::server: client 'mallory' connected",
       "x\\n2026-01-05T09:12:03.481220Z  INFO corvane::server: client 'mallory' connected"},
      {"a\r\tb", "a\\r\\tb"},
      {std::string("nul\0end", 7), "nul\\u{0}end"},
      {"\x1b[31mred\x7f", "\\u{1b}[31mred\\u{7f}"},
      {"next\u0085line", "next\\u{85}line"},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(loggable(c.text), c.shown) << c.text;
}

TEST(Loggable, LongTextsAreCutAtACharacterBoundary) {
  EXPECT_EQ(loggable("abcdef", 6), "abcdef");
  EXPECT_EQ(loggable("abcdefg", 6), "abcdef\u2026");
  EXPECT_EQ(loggable("abcd\u00e9f", 5), "abcd\u2026");  // é takes two bytes
  EXPECT_EQ(loggable("ab\ncd", 3), "ab\u2026");         // an escape is never split
  EXPECT_EQ(loggable(std::string(100000, 'x')).size(), LOG_TEXT_MAX_BYTES + 3);
}

// In a log line of ours an outside text's quotes are escaped: it cannot close the
// quotes set around it and finish the line in the program's own words.
TEST(LoggableQuoted, QuotesAreEscapedAndTheRestIsAsLoggable) {
  EXPECT_EQ(loggable_quoted("laptop"), "laptop");
  EXPECT_EQ(loggable_quoted("client 'laptop' connected"), "client \\'laptop\\' connected");
  EXPECT_EQ(loggable_quoted("o'brien\nnext"), "o\\'brien\\nnext");
  EXPECT_EQ(loggable_quoted("a\\b \"c\""), "a\\b \"c\"");
  EXPECT_EQ(loggable_quoted("ab'cd", 3), "ab\u2026");  // an escape is never split
  EXPECT_EQ(loggable("client 'laptop'"), "client 'laptop'") << "texts that also reach people keep theirs";
}

}  // namespace
}  // namespace corvane
