#include "corvane/core/unicode_space.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(UnicodeSpace, TrimsWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"laptop", "laptop"},
      {"  laptop\t\n", "laptop"},
      {"my laptop", "my laptop"},
      {"\xC2\xA0" "desk\xE3\x80\x80", "desk"},                // no-break space, ideographic space
      {"\xE2\x80\xAF" "a b\xE2\x80\xA8", "a b"},              // narrow no-break space, line separator
      {"\xE2\x80\x8B" "desk", "\xE2\x80\x8B" "desk"},         // zero-width space has no White_Space
      {" \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},           // letters that end in continuation bytes
      {" \xFF ", "\xFF"},                                      // ill-formed bytes are kept
      {"\xC2 x", "\xC2 x"},                                    // a truncated sequence is not a space
      {"x \xA0", "x \xA0"},                                    // a lone continuation byte neither
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(UnicodeSpace, KnowsEveryWhiteSpaceCodePoint) {
  const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                             0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                             0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {char32_t(0x08), char32_t(0x0E), char32_t(0x1F), char32_t(0x200B), char32_t(0x180E),
                     char32_t(0xFEFF), char32_t('a')})
    EXPECT_FALSE(is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace corvane
