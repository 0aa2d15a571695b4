// Unicode-aware checks and trims of UTF-8 text, for texts that come from outside
// (files, sockets, argv, the user's typing).
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The Unicode White_Space property (tab to carriage return, space, next line, no-break
// space, the en and em spaces, the line and paragraph separators, the ideographic
// space and the like).
bool is_unicode_white_space(char32_t c);

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// `s` with every ill-formed sequence (its longest well-formed prefix, at least one
// byte) replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view s);

// `s` without the Unicode white space at its start, its end, or both ends. Ill-formed
// bytes are never white space.
std::string_view trim_start_unicode_space(std::string_view s);
std::string_view trim_end_unicode_space(std::string_view s);
std::string_view trim_unicode_space(std::string_view s);

}  // namespace corvane
