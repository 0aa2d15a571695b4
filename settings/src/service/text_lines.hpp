// Splitting program output and log text into lines.
#pragma once

#include <string_view>
#include <vector>

namespace corvane::settings {

// The lines of `text`, split at line feeds; a carriage return right before a line feed
// is dropped, and a final line feed does not start an empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace corvane::settings
