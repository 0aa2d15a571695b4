/*
 * Compares lower-cased text with lower-cased text: DocQuery converts the query once, while a block
 * is converted anew at each test, and search_docs turns the first match into a scroll request.
 */
#include "docs/doc_search.hpp"

#include "docs/search_form.hpp"
#include "docs/unicode_lower.hpp"

namespace corvane::settings {

DocQuery::DocQuery(std::string_view query) : lowered_(to_lower_unicode(query)) {}

bool DocQuery::matches(const DocBlock& block) const {
  // std::string::find reports position 0 for an empty needle, so without this test an empty query
  // would match every block.
  if (lowered_.empty()) return false;
  return to_lower_unicode(searchable_form(block)).find(lowered_) != std::string::npos;
}

std::vector<bool> doc_match_flags(const std::vector<DocBlock>& blocks, std::string_view query) {
  const DocQuery q(query);
  std::vector<bool> flags(blocks.size(), false);
  if (q.empty()) return flags;
  for (std::size_t i = 0; i < blocks.size(); ++i) flags[i] = q.matches(blocks[i]);
  return flags;
}

std::optional<std::size_t> first_doc_match(const std::vector<DocBlock>& blocks, std::string_view query) {
  const DocQuery q(query);
  if (q.empty()) return std::nullopt;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (q.matches(blocks[i])) return i;
  return std::nullopt;
}

void search_docs(const std::vector<DocBlock>& blocks, std::string_view query, std::optional<std::size_t>& scroll_to) {
  // Returning here keeps the pending request; first_doc_match would give nullopt and erase it.
  if (DocQuery(query).empty()) return;
  scroll_to = first_doc_match(blocks, query);
}

}  // namespace corvane::settings
