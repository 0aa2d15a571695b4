#include "corvane/core/unicode_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, start, end, both;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"  a b  ", "a b  ", "  a b", "a b"},
      // Tab, no-break space, em space, ideographic space, line separator, next line.
      {"\t\u00A0x\u2003\u3000", "x\u2003\u3000", "\t\u00A0x", "x"},
      {"\u2028\u0085y\u2029", "y\u2029", "\u2028\u0085y", "y"},
      // Zero-width space and byte order mark are not white space.
      {"\u200Bz\uFEFF", "\u200Bz\uFEFF", "\u200Bz\uFEFF", "\u200Bz\uFEFF"},
      {" \r\n ", "", "", ""},
      // Ill-formed bytes stop the trim and stay.
      {" \xA0 ", "\xA0 ", " \xA0", "\xA0"},
      {"a \xE2\x80", "a \xE2\x80", "a \xE2\x80", "a \xE2\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trim_start_unicode_space(c.in), c.start);
    EXPECT_EQ(trim_end_unicode_space(c.in), c.end);
    EXPECT_EQ(trim_unicode_space(c.in), c.both);
  }
}

TEST(UnicodeText, LossyDecodingReplacesEachIllFormedSequenceOnce) {
  struct Case {
    std::string in, out;
    bool valid;
  };
  const Case cases[] = {
      {"plain", "plain", true},
      {"\u00E4\u20AC\U0001F600", "\u00E4\u20AC\U0001F600", true},
      {"a\xFF" "b", "a\uFFFD" "b", false},
      // A truncated three-byte sequence is one ill-formed sequence.
      {"\xE2\x82" "A", "\uFFFD" "A", false},
      {"\xC0\xAF", "\uFFFD\uFFFD", false},        // overlong: two single bad bytes
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false},  // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(to_utf8_lossy(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.valid);
  }
}

}  // namespace
}  // namespace corvane
