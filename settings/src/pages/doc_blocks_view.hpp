// The blocks of the built-in guide as the Documentation page's content panel draws
// them: headings, paragraphs, lists, quotes, code blocks and tables, each matching
// block set off, and a pending scroll request brought to the top.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "docs/doc_block.hpp"

namespace corvane::settings {

// Every block in order inside the current scroll area. Takes `scroll_to` (it is
// cleared whether or not a block is reached) and scrolls so that block's top is at the
// top of the visible area. A block matches when `query` is not empty and the block's
// lower-cased searchable form contains the lower-cased query.
void render_doc_sections(const std::vector<DocBlock>& blocks, std::string_view query,
                         std::optional<std::size_t>& scroll_to);

// One block; `matched` sets it off with the search mark.
void render_doc_block(const DocBlock& block, bool matched);

}  // namespace corvane::settings
