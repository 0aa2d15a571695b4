// Splitting a text into lines, as the program reads logs and tool output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The lines of `text`: split at line feeds, a carriage return before one dropped; a
// last line without a line feed counts, and a final line feed starts no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// The last `n` lines of `text` (as split_lines splits them; all when there are fewer),
// joined with single line feeds, without a final one.
std::string last_lines(std::string_view text, std::size_t n);

}  // namespace corvane
