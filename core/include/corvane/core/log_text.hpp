// Texts from outside (a peer's names and reasons) made fit for one log line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The longest part of an outside text that goes into a log line.
inline constexpr std::size_t LOG_TEXT_MAX_BYTES = 512;

// `text` as it may stand inside one log line: control characters (U+0000-U+001F,
// U+007F-U+009F) become escapes ("\n", "\r", "\t", else "\u{1b}"), malformed UTF-8
// becomes U+FFFD, and a text longer than `max_bytes` is cut at a character boundary
// and ends with "…". Every other character, a backslash included, stays as it is.
std::string loggable(std::string_view text, std::size_t max_bytes = LOG_TEXT_MAX_BYTES);

}  // namespace corvane
