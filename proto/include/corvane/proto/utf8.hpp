// UTF-8 as every layer of the program reads it. Decoding is strict: no overlong
// forms, no surrogates, nothing above U+10FFFF. A malformed sequence is its
// longest well-formed prefix (at least one byte), so a lossy conversion puts one
// U+FFFD in place of each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::utf8 {

inline constexpr char32_t INVALID = 0xFFFFFFFF;
inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
  char32_t code_point = INVALID;  // INVALID for a malformed sequence
  std::size_t length = 1;         // bytes taken; at least 1
};

// The character that starts at text[pos] (pos < text.size()).
Decoded decode(std::string_view text, std::size_t pos);

// The length of the longest valid prefix of `text`.
std::size_t valid_up_to(std::string_view text);
inline bool is_valid(std::string_view text) { return valid_up_to(text) == text.size(); }

// `text` with every malformed sequence replaced by U+FFFD.
std::string to_lossy(std::string_view text);

// Appends the encoding of a Unicode scalar value (anything else appends U+FFFD).
void append(std::string& out, char32_t code_point);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` (valid UTF-8) without the white space at its end.
std::string_view trim_end_white_space(std::string_view text);
// `text` without white space at its start.
std::string_view trim_start_white_space(std::string_view text);
// `text` without white space at either end; malformed bytes are never white space.
std::string_view trim_white_space(std::string_view text);

// The longest start of `text` of at most `max_bytes` bytes that does not end inside
// a character.
std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes);

}  // namespace corvane::utf8
