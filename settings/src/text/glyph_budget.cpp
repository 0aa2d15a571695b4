/*
 * Keeps the held glyphs in a list ordered by last drawing, with a hash index of iterators into it,
 * so that use() finds, refreshes or evicts a glyph without walking the list.
 */
#include "text/glyph_budget.hpp"

#include <algorithm>

namespace corvane::settings {

bool GlyphBudget::use(std::size_t font, char32_t c) {
  const std::uint64_t k = key(font, c);
  if (const auto found = index_.find(k); found != index_.end()) {
    found->second->frame = frame_;
    // Splicing relinks the node without copying it, so the iterator kept in index_ stays valid.
    recent_.splice(recent_.begin(), recent_, found->second);
    return true;
  }
  if (capacity_ == 0) return false;
  if (index_.size() >= capacity_) {
    // The glyph drawn longest ago makes room, unless it is on screen now too.
    if (recent_.back().frame == frame_) return false;
    // The index entry goes first, because its key is read from the node that pop_back() destroys.
    index_.erase(recent_.back().key);
    recent_.pop_back();
  }
  recent_.push_front({k, frame_});
  index_.emplace(k, recent_.begin());
  changed_ = true;
  return true;
}

std::vector<std::vector<char32_t>> GlyphBudget::take(std::size_t fonts) {
  std::vector<std::vector<char32_t>> out(fonts);
  for (const Entry& e : recent_) {
    const auto font = static_cast<std::size_t>(e.key >> 32);
    if (font < fonts) out[font].push_back(static_cast<char32_t>(e.key & 0xFFFFFFFFu));
  }
  for (auto& list : out) std::ranges::sort(list);
  changed_ = false;
  return out;
}

}  // namespace corvane::settings
