/*
 * Pins the exact text produced for quoted strings and for floating-point numbers, one table each.
 */
#include "corvane/core/value_text.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The expected texts are mostly raw literals, so their backslashes are part of the output. An
// ill-formed byte comes out as U+FFFD itself, not as an escape.
TEST(ValueText, QuotedWithEscapes) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\0\t\r\n", 4), R"("\0\t\r\n")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9 \xE2\x80\xBA", "\"caf\xC3\xA9 \xE2\x80\xBA\""},          // letters and punctuation stay
      {"e\xCC\x81 \xC2\xA0 \xE2\x80\x8B", R"("e\u{301} \u{a0} \u{200b}")"},  // combining, no-break space, format
      {"bad \xFF", "\"bad \xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_quoted(c.text), c.quoted) << c.quoted;
}

// Exponents are written out in full, and negative zero keeps its sign.
TEST(ValueText, FloatsInPlainDecimalsWithAPoint) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {71, "71.0"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {1500, "1500.0"},
      {1e21, "1000000000000000000000.0"},
      {1.5e-7, "0.00000015"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  // Comparing texts lets NaN have a row, as NaN is unequal even to itself.
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace corvane
