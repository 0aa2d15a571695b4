/*
 * Looks for a numbered source line whose next line holds carets, and splits the error text around
 * that pair. Both line readers return nothing on a deviation, so a message that merely contains a
 * bar stays prose. The digit count of the number ties the two lines together, as it fixes where
 * the '|' of the second must stand.
 */
#include "document/error_snippet.hpp"

#include <algorithm>
#include <vector>

#include "corvane/core/text_lines.hpp"

namespace corvane::settings {
namespace {

bool all_of(std::string_view s, char c) {
  return !s.empty() && std::ranges::all_of(s, [c](char x) { return x == c; });
}

bool digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

std::string join(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    // Blank lines at the start leave no line feed, as nothing has been written yet.
    if (!out.empty()) out += '\n';
    out += lines[i];
  }
  return out;
}

// "N | source": the number and the source.
std::optional<std::pair<std::string_view, std::string_view>> source_line(std::string_view line) {
  // The first bar divides the line, so further ones stay in the source.
  const std::size_t bar = line.find(" | ");
  if (bar == std::string_view::npos || !digits(line.substr(0, bar))) return std::nullopt;
  return std::pair{line.substr(0, bar), line.substr(bar + 3)};
}

// The caret line under a source line numbered with `width` digits: width + 1 spaces,
// '|', spaces, carets. Its column (1-based) and length.
std::optional<std::pair<std::size_t, std::size_t>> caret_line(std::string_view line, std::size_t width) {
  if (line.size() < width + 2 || !all_of(line.substr(0, width + 1), ' ') || line[width + 1] != '|') return std::nullopt;
  const std::string_view rest = line.substr(width + 2);
  // `rest` includes the space after '|', so the caret's index in it is already the 1-based column:
  // eight spaces before '^' mean column 8.
  const std::size_t carets = rest.find('^');
  // all_of rejects an empty text, hence the separate case for a caret at index 0.
  if (carets == std::string_view::npos || (carets > 0 && !all_of(rest.substr(0, carets), ' '))) return std::nullopt;
  if (!all_of(rest.substr(carets), '^')) return std::nullopt;
  return std::pair{carets, rest.size() - carets};
}

}  // namespace

SplitErrorText split_error_snippet(std::string_view text) {
  std::vector<std::string_view> lines;
  for (const std::string_view l : split_lines(text)) lines.push_back(l);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto source = source_line(lines[i]);
    if (!source) continue;
    const auto caret = caret_line(lines[i + 1], source->first.size());
    // Column 0 is a caret right after '|', which stands under no character of the source.
    if (!caret || caret->first == 0) continue;
    SplitErrorText out;
    // The bare gutter line ("  |") above the source line belongs to the snippet.
    std::size_t before_end = i;
    if (i > 0 && lines[i - 1] == std::string(source->first.size() + 1, ' ') + "|") before_end = i - 1;
    out.before = join(lines, 0, before_end);
    out.snippet = ErrorSnippet{std::string(source->first), std::string(source->second), caret->first, caret->second};
    out.after = join(lines, i + 2, lines.size());
    return out;
  }
  while (text.ends_with('\n')) text.remove_suffix(1);
  return SplitErrorText{std::string(text), std::nullopt, {}};
}

}  // namespace corvane::settings
