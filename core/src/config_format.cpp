/*
 * Turns strings and numbers into the text shown in messages. quoted and valid_utf8 both step
 * through their input with decode and compare the index before and after: an advance of one byte
 * with U+FFFD means a malformed sequence. float_text works apart from them, moving the decimal
 * point within the shortest digits.
 */
#include "config_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace corvane::config_detail {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, char32_t c) {
  out += "\\u{";
  char digits[8];
  int n = 0;
  // Digits come out lowest first and are written back in reverse. Running the body at least once
  // gives zero its single digit.
  do {
    digits[n++] = kHex[c & 0xF];
    c >>= 4;
  } while (c != 0);
  while (n > 0) out += digits[--n];
  out += '}';
}

// Decodes one UTF-8 sequence at `i`; returns the code point and advances `i`.
// Bytes that do not form a valid sequence decode as U+FFFD, one byte each.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte alone sets the length; 0 marks a byte that cannot start a sequence. Overlong
  // forms and surrogates pass here, and valid_utf8 sorts them out itself.
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return len == 1 ? b0 : 0xFFFD;
  }
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b >> 6) != 0x2) {
      // Skips the lead byte only, so the byte that broke the sequence is decoded afresh: E2 41
      // gives U+FFFD, then "A".
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i += len;
  return c;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = decode(text, i);
    // Each continue moves on to the next character of the while loop, past the escape checks
    // below.
    switch (c) {
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && needs_unicode_escape(c))) {
      append_unicode_escape(out, c);
    } else if (c == 0xFFFD && i - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      // A real U+FFFD in the text takes three bytes and is copied by the last branch instead.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = decode(text, i);
    // Length and value together expose overlong forms: C0 80 takes two bytes but decodes to 0,
    // below 0x80.
    const bool bad = (c == 0xFFFD && i - start == 1) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ||
                     (i - start == 2 && c < 0x80) || (i - start == 3 && c < 0x800) || (i - start == 4 && c < 0x10000);
    if (bad) {
      out += "\xEF\xBF\xBD";
      // Goes back to just after the first byte, so C0 80 becomes two replacement characters.
      i = start + 1;
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string float_text(double value) {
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
  // The copy supplies the terminating zero that strtol needs and a string_view lacks.
  const long exp = std::strtol(std::string(sci.substr(e + 1)).c_str(), nullptr, 10);
  // Places the point among the digits: 0.05 has digits "5" and point -1, giving "0." + "0" + "5";
  // 71 has "71" and 2, giving "71.0"; 1.25 has "125" and 1, giving "1.25".
  const long point = exp + 1;  // digits before the decimal point
  const auto ndigits = static_cast<long>(digits.size());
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

}  // namespace corvane::config_detail
