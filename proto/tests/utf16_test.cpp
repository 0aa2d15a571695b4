#include "corvane/proto/utf16.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

// UTF-16 to UTF-8 both ways of treating an unpaired surrogate: replaced by U+FFFD, or
// the whole text refused.
TEST(Utf16, UnpairedSurrogatesAreReplacedOrRefused) {
  const struct {
    std::u16string units;
    std::string lossy;
    std::optional<std::string> strict;
  } cases[] = {
      {u"", "", ""},
      {u"C:\\Users\\\u00e4\u20ac\U0001F600", "C:\\Users\\\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80",
       "C:\\Users\\\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},  // NULs are text here
      {std::u16string{u'a', char16_t(0xD83D)}, "a\xef\xbf\xbd", std::nullopt},       // high at the end
      {std::u16string{char16_t(0xDE00), u'b'},
       "\xef\xbf\xbd"
       "b",
       std::nullopt},  // low alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16::to_utf8(c.units), c.lossy);
    EXPECT_EQ(utf16::to_utf8_strict(c.units), c.strict);
  }
}

TEST(Utf16, FromUtf8ReplacesEachMalformedSequenceAndRoundTrips) {
  EXPECT_EQ(utf16::from_utf8("\xff"
                             "a\xc3"),
            u"\ufffda\ufffd");
  const std::string text = "Ber\xc3\xa4t \xf0\x9f\x98\x80";
  EXPECT_EQ(utf16::from_utf8(text), u"Ber\u00e4t \U0001F600");
  EXPECT_EQ(utf16::to_utf8_strict(utf16::from_utf8(text)), text);
}

}  // namespace
}  // namespace corvane
