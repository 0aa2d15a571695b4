// Decoding one UTF-8 character at a time, for the text rules of both programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::utf8 {

inline constexpr char32_t INVALID = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point = INVALID;  // INVALID for a malformed sequence
  std::size_t length = 1;         // bytes taken; at least 1
};

// Decodes the character that starts at text[pos] (pos < text.size()). A malformed
// sequence (overlong form, surrogate, beyond U+10FFFF, truncated) yields INVALID
// with the length of its longest well-formed prefix, at least one byte.
inline Decoded decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t need = 0;
  char32_t cp = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {INVALID, 1};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= text.size()) return {INVALID, i};
    const std::uint8_t b = byte(pos + i);
    const std::uint8_t min = i == 1 ? lo : 0x80;
    const std::uint8_t max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return {INVALID, i};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, i};
}

// Appends the UTF-8 form of `c` (a Unicode scalar value) to `out`.
inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace corvane::utf8
