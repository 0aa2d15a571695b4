// The configuration reader's error text split for display: its position line and
// message as prose, and the quoted source line with the carets under the faulty part
// as a snippet, which the window draws in the monospace font with the carets placed
// under the very characters they mark.
//
//   TOML parse error at line 3, column 8      <- before
//     |
//   3 | name = ]                              <- snippet: number "3", source "name = ]"
//     |        ^                              <-          column 8, length 1
//   invalid value                             <- after
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::settings {

struct ErrorSnippet {
  std::string line_number;  // as written before " | "
  std::string source;       // the quoted line
  std::size_t column = 1;   // 1-based, in characters of `source`, where the carets begin
  std::size_t length = 1;   // how many characters they mark
  bool operator==(const ErrorSnippet&) const = default;
};

struct SplitErrorText {
  std::string before;  // the lines before the snippet (without the bare gutter line)
  std::optional<ErrorSnippet> snippet;
  std::string after;  // the lines after it
  bool operator==(const SplitErrorText&) const = default;
};

// Finds the first "N | source" line directly followed by its caret line; a text
// without one is all `before`. Line feeds at the ends of the parts are dropped.
SplitErrorText split_error_snippet(std::string_view text);

}  // namespace corvane::settings
