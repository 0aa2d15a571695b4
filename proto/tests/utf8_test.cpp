/*
 * Pins down how the utf8 functions treat well-formed and malformed bytes, mostly with tables of
 * inputs and expected results. The decoding test sends one input through valid_up_to, is_valid,
 * to_lossy and repeated decode calls, so all four have to agree on where a malformed sequence
 * starts and ends. The round trip feeds the output of append back to decode. The trimming and
 * cutting tests check that text is shortened by whole characters and that ill-formed bytes stay.
 */
#include "corvane/proto/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// U+FFFD in UTF-8, three bytes. As a plain pointer it cannot be added to a literal, so the tables
// wrap it in std::string before using +.
constexpr const char* FFFD = "\xEF\xBF\xBD";

std::string repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each input with its valid prefix, its lossy form and the lengths decode steps by.
TEST(Utf8, DecodesStrictlyAndReplacesEachMalformedSequenceOnce) {
  struct Case {
    const char* what;
    std::string in;
    // Byte offset of the first malformed sequence, or the input's size if there is none: 1 for
    // "a\x80z".
    std::size_t valid_up_to;
    std::string lossy;
    // Lengths that add up to the input's size. E2 82 at the end is the start of a possible
    // character and goes as one step of 2, while E0 80 80 takes three steps of 1 because 80 cannot
    // follow E0.
    std::vector<std::size_t> steps;
  };
  // The inputs are built from literals without a length, which end at the first NUL, so a case
  // with a NUL byte would need an explicit size.
  const Case cases[] = {
      {"empty", "", 0, "", {}},
      {"ascii", "abc", 3, "abc", {1, 1, 1}},
      {"long ascii then invalid", "0123456789abcdef\x80", 16, "0123456789abcdef" + std::string(FFFD),
       std::vector<std::size_t>(17, 1)},
      {"two bytes", "\xC3\xA9", 2, "\xC3\xA9", {2}},
      {"three bytes", "\xE2\x82\xAC", 3, "\xE2\x82\xAC", {3}},
      {"four bytes", "\xF0\x9F\x98\x80", 4, "\xF0\x9F\x98\x80", {4}},
      {"U+D7FF and U+E000 around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", 6, "\xED\x9F\xBF\xEE\x80\x80", {3, 3}},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4, "\xF4\x8F\xBF\xBF", {4}},
      {"lone continuation", "a\x80z", 1, "a" + std::string(FFFD) + "z", {1, 1, 1}},
      {"overlong two bytes", "\xC0\x80", 0, repeat(FFFD, 2), {1, 1}},
      {"overlong two bytes C1", "\xC1\xBF", 0, repeat(FFFD, 2), {1, 1}},
      {"overlong three bytes", "\xE0\x80\x80", 0, repeat(FFFD, 3), {1, 1, 1}},
      {"overlong four bytes", "\xF0\x80\x80\x80", 0, repeat(FFFD, 4), {1, 1, 1, 1}},
      {"surrogate U+D800", "\xED\xA0\x80", 0, repeat(FFFD, 3), {1, 1, 1}},
      {"surrogate U+DFFF", "\xED\xBF\xBF", 0, repeat(FFFD, 3), {1, 1, 1}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, repeat(FFFD, 4), {1, 1, 1, 1}},
      {"F5 lead", "\xF5\x80\x80\x80", 0, repeat(FFFD, 4), {1, 1, 1, 1}},
      {"FE and FF", "\xFE\xFF", 0, repeat(FFFD, 2), {1, 1}},
      {"truncated three bytes at the end", "x\xE2\x82", 1, "x" + std::string(FFFD), {1, 2}},
      {"truncated four bytes at the end", "\xF0\x9F\x98", 0, FFFD, {3}},
      {"truncated sequence before ascii",
       "\xE2\x82"
       "A",
       0,
       std::string(FFFD) + "A",
       {2, 1}},
      {"truncated sequence before another", "\xF0\x9F\xC3\xA9", 0, std::string(FFFD) + "\xC3\xA9", {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8::valid_up_to(c.in), c.valid_up_to);
    // The empty input counts as valid, since 0 equals its size.
    EXPECT_EQ(utf8::is_valid(c.in), c.valid_up_to == c.in.size());
    EXPECT_EQ(utf8::to_lossy(c.in), c.lossy);
    std::vector<std::size_t> steps;
    // steps.back() runs after the push_back of the same round, so the vector is not empty there. A
    // decode length of 0 would keep this loop from ending.
    for (std::size_t pos = 0; pos < c.in.size(); pos += steps.back()) steps.push_back(utf8::decode(c.in, pos).length);
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(Utf8, DecodedValuesAndEncodingRoundTrip) {
  // Values on both sides of the changes in encoded length: U+07FF takes two bytes and U+0800
  // three, U+FFFF three and U+10000 four.
  for (char32_t cp : {U'\0', U'A', U'\u00E9', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string s;
    utf8::append(s, cp);
    const auto d = utf8::decode(s, 0);
    EXPECT_EQ(d.code_point, cp);
    EXPECT_EQ(d.length, s.size());
  }
  // What is not a scalar value is written as U+FFFD.
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string s;
    utf8::append(s, bad);
    EXPECT_EQ(s, FFFD);
  }
}

// The last byte of U+00E9 (C3 A9) is also the last byte of U+2029 (E2 80 A9), so a trim that
// looked at single bytes would damage "café".
TEST(Utf8, TrimsTrailingUnicodeWhiteSpace) {
  EXPECT_EQ(utf8::trim_end_white_space("ok\tdone \r\n"), "ok\tdone");
  EXPECT_EQ(utf8::trim_end_white_space("x\u00A0\u3000\u2029"), "x");
  EXPECT_EQ(utf8::trim_end_white_space(" \n"), "");
  EXPECT_EQ(utf8::trim_end_white_space("caf\u00E9"), "caf\u00E9");
  // Zero-width space is not white space.
  EXPECT_EQ(utf8::trim_end_white_space("a\u200B"), "a\u200B");
}

TEST(Utf8, TrimsWhiteSpaceAtBothEndsOnly) {
  // Literals are split before "desk" because a hex escape takes in all hex digits that follow:
  // "\xA0desk" would read A0de as one escape.
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"laptop", "laptop"},
      {"  laptop\t\n", "laptop"},
      {"my laptop", "my laptop"},
      {"\xC2\xA0"
       "desk\xE3\x80\x80",
       "desk"},  // no-break space, ideographic space
      {"\xE2\x80\xAF"
       "a b\xE2\x80\xA8",
       "a b"},  // narrow no-break space, line separator
      {"\xE2\x80\x8B"
       "desk",
       "\xE2\x80\x8B"
       "desk"},                                      // zero-width space has no White_Space
      {" \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},  // letters that end in continuation bytes
      {" \xFF ", "\xFF"},                            // ill-formed bytes are kept
      {"\xC2 x", "\xC2 x"},                          // a truncated sequence is not a space
      {"x \xA0", "x \xA0"},                          // a lone continuation byte neither
  };
  // The quotes in the message make leftover spaces at the ends visible.
  for (const auto& c : cases) EXPECT_EQ(utf8::trim_white_space(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(Utf8, TrimsEachEndOnItsOwn) {
  // start is the input after trimming the front alone, end after trimming the back alone.
  struct Case {
    std::string in, start, end;
  };
  const Case cases[] = {
      {"", "", ""},
      {"  a b  ", "a b  ", "  a b"},
      // Tab, no-break space, em space, ideographic space, line separator, next line.
      {"\t\u00A0x\u2003\u3000", "x\u2003\u3000", "\t\u00A0x"},
      {"\u2028\u0085y\u2029", "y\u2029", "\u2028\u0085y"},
      // Zero-width space and byte order mark are not white space.
      {"\u200Bz\uFEFF", "\u200Bz\uFEFF", "\u200Bz\uFEFF"},
      {" \r\n ", "", ""},
      // Ill-formed bytes stop the trim and stay.
      {" \xA0 ", "\xA0 ", " \xA0"},
      {"a \xE2\x80", "a \xE2\x80", "a \xE2\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8::trim_start_white_space(c.in), c.start);
    EXPECT_EQ(utf8::trim_end_white_space(c.in), c.end);
  }
}

TEST(Utf8, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string in;
    // A limit in bytes, not characters. Two euro signs take 6 bytes, so a limit of 5 leaves one of
    // them, 3 bytes long.
    std::size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a\u00e9", 2, "a"},
      {"a\u00e9", 3, "a\u00e9"},
      {"\u20ac\u20ac", 5, "\u20ac"},
      {"\U0001F600x", 3, ""},
      {"\U0001F600x", 4, "\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::cut_to_bytes(c.in, c.max), c.out) << c.in << " to " << c.max;
}

TEST(Utf8, KnowsEveryWhiteSpaceCodePoint) {
  // The 25 code points with the Unicode property White_Space.
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                             0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                             0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // The cast prints the code point as a number; C++20 deletes the stream operator for char32_t.
  for (char32_t c : spaces) EXPECT_TRUE(utf8::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Mostly close neighbours of white space: 08 and 0E enclose the run 09 to 0D, 1F comes just
  // before the space and 200B just after 200A.
  for (char32_t c : {char32_t(0x08), char32_t(0x0E), char32_t(0x1F), char32_t(0x200B), char32_t(0x180E),
                     char32_t(0xFEFF), char32_t('a')})
    EXPECT_FALSE(utf8::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace corvane
