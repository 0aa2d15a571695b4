// Conversions between the system's UTF-16 and the program's UTF-8.
#include "corvane/platform/windows_pure.hpp"

#include "corvane/core/utf8.hpp"

namespace corvane::win {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one UTF-8 sequence at `i`; advances `i`. A malformed sequence gives
// U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return REPLACEMENT;
  }
  if (i + len > s.size()) {
    ++i;
    return REPLACEMENT;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return REPLACEMENT;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return REPLACEMENT;
  }
  i += len;
  return c;
}

}  // namespace

std::string utf16_name_to_utf8(std::span<const char16_t> units) {
  std::size_t n = 0;
  while (n < units.size() && units[n] != 0) ++n;
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (is_high(u) && i + 1 < n && is_low(units[i + 1])) {
      utf8::append(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (is_high(u) || is_low(u)) {
      utf8::append(out, REPLACEMENT);
    } else {
      utf8::append(out, u);
    }
  }
  return out;
}

std::u16string to_wide_nul(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size() + 1);
  for (std::size_t i = 0; i < utf8.size();) append_utf16(out, next_code_point(utf8, i));
  out += u'\0';
  return out;
}

}  // namespace corvane::win
