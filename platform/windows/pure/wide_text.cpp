// Conversions between the system's UTF-16 and the program's UTF-8.
#include "windows/pure/wide_text.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::win {

namespace {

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
      utf8::append(out, utf8::REPLACEMENT);
    } else {
      utf8::append(out, u);
    }
  }
  return out;
}

std::u16string to_wide_nul(std::string_view text) {
  std::u16string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    const auto d = utf8::decode(text, i);
    append_utf16(out, d.code_point == utf8::INVALID ? utf8::REPLACEMENT : d.code_point);
    i += d.length;
  }
  out += u'\0';
  return out;
}

}  // namespace corvane::win
