/*
 * Turns strings and doubles into readable text. Strings are quoted and escaped character by
 * character, with printable ones copied as their original bytes. Doubles are rebuilt from their
 * scientific form into plain decimals that keep a decimal point, however large or small the
 * exponent.
 */
#include "corvane/core/value_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, char32_t c) {
  out += "\\u{";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[c & 0xF];
    c >>= 4;
  } while (c != 0);
  while (n > 0) out += digits[--n];
  out += '}';
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const utf8::Decoded d = utf8::decode(text, i);
    i += d.length;
    const char32_t c = d.code_point;
    switch (c) {
      case U'\0':
        out += "\\0";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    // Tested before the ranges, so the marker for undecodable bytes is not itself written as an
    // escape.
    if (c == utf8::INVALID) {
      utf8::append(out, utf8::REPLACEMENT);
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && needs_unicode_escape(c))) {
      append_unicode_escape(out, c);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string float_text(double value) {
  // NaN and infinity have no exponent, so they must leave before the split at 'e'.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits with their exponent, e.g. "-7.1e+01".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char ch : mantissa) {
    if (ch != '.') digits += ch;
  }
  // strtol needs a terminated string, which the view into `buf` is not; it accepts the sign and
  // leading zeros of "+01".
  const long exp = std::strtol(std::string(sci.substr(e + 1)).c_str(), nullptr, 10);
  const long point = exp + 1;  // digits before the decimal point
  const auto ndigits = static_cast<long>(digits.size());
  // `point` places the decimal point among the digits. 0.05 is "5e-02": point -1 gives "0.", one
  // zero, "5". 71 is "7.1e+01": point 2 covers both digits, giving "71.0". 12.5 has digits "125"
  // and point 2, so it is split in the middle.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= ndigits) {
    out += digits;
    out.append(static_cast<std::size_t>(point - ndigits), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace corvane
