/*
 * Trims Unicode white space from UTF-8 text by decoding one character at a time. It stops at the
 * first that is not white space or does not decode, so malformed bytes are kept. Results are views
 * into the caller's bytes and must not outlive them.
 */
#include "corvane/core/unicode_space.hpp"

#include <cstdint>

#include "utf8.hpp"

namespace corvane {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_end_unicode_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the lead byte of the last character.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const auto d = utf8::decode(text, start);
    // The character must end exactly at `end`: for "A" and a stray 0x80, `start` reaches the "A",
    // whose length 1 is not 2, so trimming stops.
    if (d.code_point == utf8::INVALID || start + d.length != end || !is_unicode_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto d = utf8::decode(text, begin);
    if (d.code_point == utf8::INVALID || !is_unicode_white_space(d.code_point)) break;
    begin += d.length;
  }
  return trim_end_unicode_space(text.substr(begin));
}

}  // namespace corvane
