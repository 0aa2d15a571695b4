// The "ON THIS PAGE" outline of the Documentation page: its level-2 headings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "docs/doc_block.hpp"

namespace corvane::settings {

struct OutlineEntry {
  std::size_t block = 0;  // index into the blocks, for the scroll request
  std::string text;

  bool operator==(const OutlineEntry&) const = default;
};

// Every level-2 heading, in document order.
std::vector<OutlineEntry> doc_outline(const std::vector<DocBlock>& blocks);

}  // namespace corvane::settings
