/*
 * Decodes, checks, repairs and trims UTF-8 text. The strict decode is the base: validation, lossy
 * conversion and trimming step through the text by the length it returns, which is at least 1 even
 * for malformed bytes, so their loops always advance. The views returned by trimming and cutting
 * point into the caller's text and own nothing.
 */
#include "corvane/proto/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace corvane::utf8 {

Decoded decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t need = 0;
  char32_t cp = 0;
  // Only the second byte needs a narrower range. E0 80 would start an overlong form and ED A0 a
  // surrogate, so both fail at that byte.
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // shorter forms are overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {INVALID, 1};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    // The text ends inside a character. i counts the bytes that were well formed so far: F0 9F at
    // the end gives length 2 and so a single replacement.
    if (pos + i >= text.size()) return {INVALID, i};
    const std::uint8_t b = byte(pos + i);
    const std::uint8_t min = i == 1 ? lo : 0x80;
    const std::uint8_t max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return {INVALID, i};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, i};
}

std::size_t valid_up_to(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII, eight bytes at a time.
    while (n - i >= 8) {
      std::uint64_t w;
      // memcpy avoids an unaligned read. The byte order of w does not matter, as the mask tests
      // the top bit of each byte.
      std::memcpy(&w, text.data() + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    // The fast loop may have used up the text, and decode needs a position inside it.
    if (i == n) break;
    const Decoded d = decode(text, i);
    if (d.code_point == INVALID) return i;
    i += d.length;
  }
  return n;
}

std::string to_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t good = valid_up_to(text.substr(i));
    out.append(text.substr(i, good));
    i += good;
    // The valid prefix reached the end, so there is no malformed sequence left to replace.
    if (i == text.size()) break;
    append(out, REPLACEMENT);
    i += decode(text, i).length;
  }
  return out;
}

void append(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so the branches below see scalar
  // values only.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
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

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_end_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decode(text, start);
    // The decoded character must end exactly at end. In 20 80 the step back lands on the space,
    // which decodes with length 1 instead of 2, so the stray byte stops the trimming and the space
    // stays.
    if (d.length != end - start || !is_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is in range because the text is longer than max_bytes. Cutting C3 A9 to one byte
  // finds the continuation A9 and falls back to an empty view.
  std::size_t end = max_bytes;
  // A continuation byte at the cut means the character it belongs to started before.
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view trim_start_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode(text, begin);
    // INVALID is not in the white space list, so malformed bytes stop the loop too.
    if (!is_white_space(d.code_point)) break;
    begin += d.length;
  }
  return text.substr(begin);
}

std::string_view trim_white_space(std::string_view text) { return trim_end_white_space(trim_start_white_space(text)); }

}  // namespace corvane::utf8
