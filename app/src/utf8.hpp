// UTF-8 checks and conversions for texts that come from outside (files, sockets, argv).
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view s);

// `s` (valid UTF-8) without the Unicode white space at its end.
std::string_view trim_end_unicode_space(std::string_view s);
// `s` (valid UTF-8) without the Unicode white space at its start.
std::string_view trim_start_unicode_space(std::string_view s);
// `s` (valid UTF-8) without the Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view s);

}  // namespace corvane
