/*
 * One pass over the blocks copies each level-2 heading's text with its index among all blocks, not
 * among headings.
 */
#include "docs/doc_outline.hpp"

namespace corvane::settings {

std::vector<OutlineEntry> doc_outline(const std::vector<DocBlock>& blocks) {
  std::vector<OutlineEntry> out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto* h = std::get_if<doc::Heading>(&blocks[i]);
    if (h != nullptr && h->level == 2) out.push_back({i, h->text});
  }
  return out;
}

}  // namespace corvane::settings
