/*
 * Checks, repairs and trims UTF-8 text, each by walking it with utf8::decode and moving on by the
 * length that reports. The trims return views into the caller's bytes, while the repair builds a
 * new string. Bytes that do not decode end a trim and stay in the text.
 */
#include "corvane/core/unicode_text.hpp"

#include <cstdint>

#include "corvane/core/utf8.hpp"

namespace corvane {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto d = utf8::decode(s, i);
    if (d.code_point == utf8::INVALID) return false;
    i += d.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view s) {
  std::string out;
  // A first estimate: U+FFFD takes three bytes, so one replaced byte makes the output longer than
  // the input.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto d = utf8::decode(s, i);
    if (d.code_point == utf8::INVALID)
      out += "\xEF\xBF\xBD";
    else
      out.append(s.substr(i, d.length));
    i += d.length;
  }
  return out;
}

std::string_view trim_start_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto d = utf8::decode(s, begin);
    if (d.code_point == utf8::INVALID || !is_unicode_white_space(d.code_point)) break;
    begin += d.length;
  }
  return s.substr(begin);
}

std::string_view trim_end_unicode_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) --start;
    // A UTF-8 character has at most four bytes, so `start` goes back no further; in a longer run
    // of continuation bytes it stops on one, which cannot begin a character.
    const auto d = utf8::decode(s, start);
    if (d.code_point == utf8::INVALID || start + d.length != end || !is_unicode_white_space(d.code_point)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_unicode_space(std::string_view s) { return trim_end_unicode_space(trim_start_unicode_space(s)); }

}  // namespace corvane
