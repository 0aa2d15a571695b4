// The path field of a control request line. The line is UTF-8 text, but a file name
// need not be: a Linux name is bytes, a Windows name UTF-16 units that may include an
// unpaired surrogate. So that the instance opens exactly the file named, and never
// another one, `corvane send` writes such a part as a surrogate code point in UTF-8's
// three-byte form, which well-formed UTF-8 never holds:
// - Linux: each byte that is not part of a valid UTF-8 sequence as U+DC00 + the byte
//   (U+DC80..U+DCFF), the form Python's "surrogateescape" uses;
// - Windows: each unpaired surrogate as itself.
// The control port turns them back. (An instance that knows no such form takes the
// line for one that is not UTF-8 and closes without a reply.)
// A path that cannot travel in the line at all is refused by `send` with an error
// that names it: one with a control character (a line feed would end the line) or
// with white space at either end (the port drops white space at the end of the line).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "corvane/core/error.hpp"

namespace corvane {

// The field's text for the absolute path `path`, or the error naming the path.
Result<std::string> request_path_text(const std::filesystem::path& path);

// Whether `text` is well-formed for a request line: UTF-8 with the surrogates above.
bool is_request_text(std::string_view text);

// The path that a field's text names (`text` is well-formed).
std::filesystem::path path_from_request_text(std::string_view text);

}  // namespace corvane
