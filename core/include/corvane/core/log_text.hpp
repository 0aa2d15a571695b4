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

// The longest path (of a received file, whose name a peer chose) that goes into a log
// line.
inline constexpr std::size_t LOG_PATH_MAX_BYTES = 4096;

// An outside text as it stands in a log line of ours: loggable(), and each single quote
// becomes "\'". Log lines set names between single quotes, and the settings program
// reads a name up to its closing quote and matches only whole lines of the program's
// own form, so such a text can never close a quote and go on in the program's words.
// (loggable() alone serves texts that also reach people, such as a refusal's reason.)
std::string loggable_quoted(std::string_view text, std::size_t max_bytes = LOG_TEXT_MAX_BYTES);

}  // namespace corvane
