/*
 * Checks, repairs and trims UTF-8 text, all on top of one decoder that measures the sequence at a
 * position and can also return its code point. Callers walk the text by the length it returns and
 * treat 0 as ill-formed. The trimming functions return views into the caller's text, which must
 * outlive them.
 */
#include "utf8.hpp"

#include <cstdint>

namespace corvane {
namespace {

// Length of the well-formed sequence at s[i], or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view s, std::size_t i, char32_t* cp = nullptr) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    if (cp) *cp = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t value = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    value = b0 & 0x0F;
    // The second byte's bounds exclude overlongs after E0 and F0, surrogates after ED, and values
    // above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const std::uint8_t b = byte(i + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    // Each later byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  if (cp) *cp = value;
  return len;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = sequence_length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so a good character after a broken start survives: E2 82 41 gives two
      // replacements and then "A".
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view trim_end_unicode_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) --start;
    char32_t cp = 0;
    // The sequence must fill the tail exactly, so ill-formed bytes stop the trimming. For "a" C2
    // A0, `end` is 3 and `start` 1; the length 2 matches, U+00A0 is a space, and `end` becomes 1.
    if (sequence_length(s, start, &cp) != end - start || !is_unicode_space(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_start_unicode_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    char32_t cp = 0;
    const std::size_t n = sequence_length(s, start, &cp);
    if (n == 0 || !is_unicode_space(cp)) break;
    start += n;
  }
  return s.substr(start);
}

std::string_view trim_unicode_space(std::string_view s) { return trim_start_unicode_space(trim_end_unicode_space(s)); }

}  // namespace corvane
