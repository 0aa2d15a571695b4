// Finding text in the documentation: a block matches when its searchable form, fully
// lower-cased, contains the fully lower-cased query. Kind names and written-out fields
// count too, so "heading" finds every heading and "true" every numbered list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docs/doc_block.hpp"

namespace corvane::settings {

// One query, lower-cased once, tested against any number of blocks.
class DocQuery {
 public:
  explicit DocQuery(std::string_view query);

  bool empty() const { return lowered_.empty(); }
  // False for an empty query.
  bool matches(const DocBlock& block) const;

 private:
  std::string lowered_;
};

// One flag per block, in order: its match flag for `query`.
std::vector<bool> doc_match_flags(const std::vector<DocBlock>& blocks, std::string_view query);

// The index of the first matching block, or nothing (also for an empty query).
std::optional<std::size_t> first_doc_match(const std::vector<DocBlock>& blocks, std::string_view query);

// What a search from the search field does to the pending scroll request: an empty
// query leaves it as it is; otherwise it becomes the first matching block, or none
// when nothing matches.
void search_docs(const std::vector<DocBlock>& blocks, std::string_view query, std::optional<std::size_t>& scroll_to);

}  // namespace corvane::settings
