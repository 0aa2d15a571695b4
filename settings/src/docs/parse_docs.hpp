// The parser of the built-in documentation: the small Markdown subset it is written
// in (headings, paragraphs, bullet and numbered lists, one-line quotes, fenced code
// blocks and pipe tables), one pass with one line of look-ahead. Inline marks (bold,
// italic, code spans) stay in the texts; see inline_runs.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docs/doc_block.hpp"

namespace corvane::settings {

// The blocks of `text` in document order. Never fails: every line belongs to some block.
std::vector<DocBlock> parse_docs(std::string_view text);

// The length in bytes of a number marker at the start of `line` (ASCII digits, then
// ". "), or nothing.
std::optional<std::size_t> ordered_list_prefix(std::string_view line);

// A list item's text: after the number marker, or after the bullet and its space;
// trimmed of Unicode white space.
std::string list_item_text(std::string_view line);

// A table line's cells: trimmed, every leading and trailing '|' removed, split at each
// '|', each cell trimmed. An empty remainder is one empty cell.
std::vector<std::string> split_table_row(std::string_view line);

}  // namespace corvane::settings
