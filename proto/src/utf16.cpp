/*
 * Converts between UTF-16 and UTF-8 by passing through code points, with the UTF-8 side left to
 * the utf8 functions. Both directions replace malformed input with U+FFFD, except the strict form,
 * which gives up instead.
 */
#include "corvane/proto/utf16.hpp"

#include "corvane/proto/utf8.hpp"

namespace corvane::utf16 {
namespace {

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The UTF-8 of `units`; an unpaired surrogate becomes U+FFFD, or ends the
// conversion with false when `strict`.
bool append_utf8(std::string& out, std::u16string_view units, bool strict) {
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (is_high(u) && i + 1 < units.size() && is_low(units[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of i skips the
      // low half.
      utf8::append(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (is_high(u) || is_low(u)) {
      if (strict) return false;
      utf8::append(out, utf8::REPLACEMENT);
    } else {
      utf8::append(out, u);
    }
  }
  return true;
}

}  // namespace

std::string to_utf8(std::u16string_view units) {
  std::string out;
  append_utf8(out, units, false);
  return out;
}

std::optional<std::string> to_utf8_strict(std::u16string_view units) {
  std::string out;
  // Text converted before the bad surrogate is dropped with out.
  if (!append_utf8(out, units, true)) return std::nullopt;
  return out;
}

std::u16string from_utf8(std::string_view text) {
  std::u16string out;
  // Enough for any input: a character takes at least as many bytes as UTF-16 units.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = utf8::decode(text, i);
    char32_t c = d.code_point == utf8::INVALID ? utf8::REPLACEMENT : d.code_point;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600: the top bits 0x3D give D83D, the low ten bits 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
    i += d.length;
  }
  return out;
}

}  // namespace corvane::utf16
