/*
 * Splits text into lines and rejoins the last few. The split lines are views into the caller's
 * text, which must outlive them.
 */
#include "corvane/core/text_lines.hpp"

#include <algorithm>

namespace corvane {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A carriage return is dropped only before a newline: "a\r\nb\r" gives "a" and "b\r".
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string last_lines(std::string_view text, std::size_t n) {
  const std::vector<std::string_view> lines = split_lines(text);
  // Capped so that a large n takes all lines instead of wrapping below zero.
  const std::size_t first = lines.size() - std::min(n, lines.size());
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace corvane
