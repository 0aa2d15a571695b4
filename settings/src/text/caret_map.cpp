/*
 * Lays glyphs out from left to right and translates between caret positions in the typed text and
 * places on the line. The constructor does the whole layout once; the other methods only read its
 * tables. x_of and step work from the x stored for each caret position, caret_at and spans from
 * the placed glyphs. New text or other glyph widths need a new CaretMap.
 */
#include "text/caret_map.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane::settings {

CaretMap::CaretMap(std::span<const VisualGlyph> glyphs, std::size_t count,
                   const std::function<float(char32_t)>& advance)
    : glyph_of_(count, -1) {
  float x = 0;
  for (const VisualGlyph& g : glyphs) {
    // A glyph that points outside the text is dropped and takes no width, which keeps the write to
    // glyph_of_ in bounds.
    if (g.logical >= count) continue;
    const float w = advance(g.c);
    glyph_of_[g.logical] = static_cast<int>(placed_.size());
    placed_.push_back({x, x + w, g.level});
    logical_of_.push_back(g.logical);
    x += w;
  }
  width_ = x;

  // There is one more caret position than code points, so even empty text has an entry and size()
  // - 1 cannot wrap in x_of and step.
  caret_x_.resize(count + 1);
  for (std::size_t caret = 0; caret <= count; ++caret) {
    // The nearest drawn letters before and after the caret.
    const Placed* before = nullptr;
    const Placed* after = nullptr;
    for (std::size_t i = caret; i-- > 0 && !before;) {
      if (glyph_of_[i] >= 0) before = &placed_[static_cast<std::size_t>(glyph_of_[i])];
    }
    for (std::size_t i = caret; i < count && !after; ++i) {
      if (glyph_of_[i] >= 0) after = &placed_[static_cast<std::size_t>(glyph_of_[i])];
    }
    // Example: "aB", where B is right-to-left at level 1 and each glyph is 10 wide. Caret 1 lies
    // between a and the deeper B, so it takes B's right edge, 20; caret 2 has only B before it and
    // takes its left edge, 10.
    if (before && !(after && after->level > before->level)) {
      caret_x_[caret] = before->rtl() ? before->x0 : before->x1;  // where it ends
    } else if (after) {
      caret_x_[caret] = after->rtl() ? after->x1 : after->x0;  // where it starts
    } else {
      caret_x_[caret] = 0;
    }
  }
}

float CaretMap::x_of(std::size_t caret) const { return caret_x_[std::min(caret, caret_x_.size() - 1)]; }

std::size_t CaretMap::caret_at(float x) const {
  if (placed_.empty()) return 0;
  // The glyph under x (the first or the last one beyond the ends).
  std::size_t k = 0;
  while (k + 1 < placed_.size() && x >= placed_[k].x1) ++k;
  const Placed& p = placed_[k];
  // With B of "aB" at 10 to 20, x = 12 is in the left half of a right-to-left glyph, so the result
  // is caret 2, which x_of draws at 10.
  const bool left_half = x < (p.x0 + p.x1) / 2;
  const std::size_t logical = logical_of_[k];
  // The left edge of a left-to-right glyph is before its letter; of a right-to-left
  // one, after it.
  return left_half != p.rtl() ? logical : logical + 1;
}

std::size_t CaretMap::step(std::size_t caret, int direction) const {
  caret = std::min(caret, caret_x_.size() - 1);
  const float here = caret_x_[caret];
  constexpr float SAME = 0.01f;
  std::optional<std::size_t> best;
  for (std::size_t c = 0; c < caret_x_.size(); ++c) {
    const float gap = direction < 0 ? here - caret_x_[c] : caret_x_[c] - here;
    // Skips places that are level with the caret or behind it, so each step visibly moves. In "aB"
    // the places are 0, 20 and 10, and stepping right from caret 0 visits 2, then 1.
    if (gap <= SAME) continue;
    if (!best) {
      best = c;
      continue;
    }
    const float best_gap = direction < 0 ? here - caret_x_[*best] : caret_x_[*best] - here;
    // The nearest place; of two at one place, the one nearer in the text.
    const auto distance = [caret](std::size_t c) { return c > caret ? c - caret : caret - c; };
    if (gap < best_gap - SAME || (std::fabs(gap - best_gap) <= SAME && distance(c) < distance(*best))) best = c;
  }
  return best.value_or(caret);
}

std::vector<Span> CaretMap::spans(std::size_t from, std::size_t to) const {
  if (from > to) std::swap(from, to);
  to = std::min(to, glyph_of_.size());
  std::vector<Span> out;
  for (std::size_t k = 0; k < placed_.size(); ++k) {
    if (logical_of_[k] < from || logical_of_[k] >= to) continue;
    const Placed& p = placed_[k];
    // Neighbours on the line merge, but a typed range can still split: if "aBC" is drawn as a, C,
    // B, selecting a and B gives two spans with C between them.
    if (!out.empty() && std::fabs(out.back().x1 - p.x0) < 0.01f) {
      out.back().x1 = p.x1;
    } else {
      out.push_back({p.x0, p.x1});
    }
  }
  return out;
}

Span CaretMap::extent(std::size_t index) const {
  if (index >= glyph_of_.size() || glyph_of_[index] < 0) {
    // An index past the end is cut to the last caret position, so the empty span lies where that
    // caret is drawn.
    const float x = x_of(std::min(index, glyph_of_.size()));
    return {x, x};
  }
  const Placed& p = placed_[static_cast<std::size_t>(glyph_of_[index])];
  return {p.x0, p.x1};
}

}  // namespace corvane::settings
