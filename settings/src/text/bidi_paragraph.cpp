#include "text/bidi_paragraph.hpp"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

constexpr char32_t LRM = 0x200E, RLM = 0x200F, ALM = 0x061C;

// A bidi control, joiner or other mark that draws nothing. (FriBidi puts U+FEFF in
// place of the second letter of a ligature.)
bool draws_nothing(char32_t c, FriBidiCharType type) {
  return FRIBIDI_IS_EXPLICIT_OR_BN(type) || FRIBIDI_IS_ISOLATE(type) || c == LRM || c == RLM || c == ALM ||
         c == FRIBIDI_CHAR_FILL;
}

// Where a line may break: after an ordinary or an ideographic space.
bool is_space(char32_t c) { return c == ' ' || c == 0x3000; }

}  // namespace

bool needs_bidi(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const utf8::Decoded d = utf8::decode(text, at);
    at += d.length;
    if (d.code_point == utf8::INVALID) continue;
    const FriBidiCharType type = fribidi_get_bidi_type(d.code_point);
    if (FRIBIDI_IS_RTL(type) && FRIBIDI_IS_STRONG(type)) return true;  // Hebrew, Arabic, ...
    if (FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type) || d.code_point == LRM || d.code_point == RLM ||
        d.code_point == ALM)
      return true;
  }
  return false;
}

BidiParagraph::BidiParagraph(std::string_view utf8_text, BaseDirection base) {
  for (std::size_t at = 0; at < utf8_text.size();) {
    const utf8::Decoded d = utf8::decode(utf8_text, at);
    at += d.length;
    logical_.push_back(d.code_point == utf8::INVALID ? utf8::REPLACEMENT : d.code_point);
  }
  const auto n = static_cast<FriBidiStrIndex>(logical_.size());
  shaped_ = logical_;
  types_.assign(logical_.size(), 0);
  levels_.assign(logical_.size(), 0);
  drawn_.assign(logical_.size(), 1);
  if (n == 0) return;

  const auto* chars = reinterpret_cast<const FriBidiChar*>(logical_.data());
  fribidi_get_bidi_types(chars, n, types_.data());
  std::vector<FriBidiBracketType> brackets(logical_.size());
  fribidi_get_bracket_types(chars, n, types_.data(), brackets.data());
  FriBidiParType direction = base == BaseDirection::Auto ? FRIBIDI_PAR_ON : FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types_.data(), brackets.data(), n, &direction, levels_.data()) == 0) {
    // Out of memory inside FriBidi: drawn as typed.
    levels_.assign(logical_.size(), 0);
    return;
  }
  rtl_ = FRIBIDI_IS_RTL(direction);

  std::vector<FriBidiArabicProp> joining(logical_.size());
  fribidi_get_joining_types(chars, n, joining.data());
  fribidi_join_arabic(types_.data(), n, levels_.data(), joining.data());
  fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAGS_ARABIC, levels_.data(), n, joining.data(),
                reinterpret_cast<FriBidiChar*>(shaped_.data()));
  for (std::size_t i = 0; i < logical_.size(); ++i) drawn_[i] = draws_nothing(shaped_[i], types_[i]) ? 0 : 1;
}

std::vector<VisualGlyph> BidiParagraph::line(std::size_t begin, std::size_t end) const {
  end = std::min(end, size());
  begin = std::min(begin, end);
  std::vector<VisualGlyph> out;
  if (begin == end) return out;
  // FriBidi reorders the line's part of paragraph-wide arrays in place; it also resets
  // the level of spaces that end the line to the paragraph's (rule L1), so it gets
  // copies.
  std::vector<FriBidiLevel> levels(levels_);
  std::u32string visual(shaped_);
  std::vector<FriBidiStrIndex> map(size());
  std::iota(map.begin(), map.end(), 0);
  const FriBidiParType direction = rtl_ ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types_.data(), static_cast<FriBidiStrIndex>(end - begin),
                           static_cast<FriBidiStrIndex>(begin), direction, levels.data(),
                           reinterpret_cast<FriBidiChar*>(visual.data()), map.data()) == 0) {
    // Out of memory inside FriBidi: the line as typed.
    std::iota(map.begin(), map.end(), 0);
    visual = shaped_;
  }
  out.reserve(end - begin);
  for (std::size_t v = begin; v < end; ++v) {
    const auto logical = static_cast<std::size_t>(map[v]);
    if (!drawn(logical)) continue;
    out.push_back({visual[v], logical, levels[logical]});
  }
  return out;
}

std::string BidiParagraph::visual(std::size_t begin, std::size_t end) const {
  std::string out;
  for (const VisualGlyph& g : line(begin, end)) utf8::append(out, g.c);
  return out;
}

std::vector<LineRange> BidiParagraph::wrap(float width, const std::function<float(char32_t)>& advance) const {
  std::vector<LineRange> lines;
  const std::size_t n = size();
  std::size_t start = 0;
  while (start < n || lines.empty()) {
    float x = 0;
    std::size_t end = start;         // the line so far: [start, end)
    std::size_t last_break = start;  // the end of the line's last word before spaces
    while (end < n) {
      const char32_t c = logical_[end];
      if (is_space(c)) {
        if (end > start && !is_space(logical_[end - 1])) last_break = end;
        x += drawn(end) ? advance(shaped_[end]) : 0;  // spaces may run past the edge
        ++end;
        continue;
      }
      const float w = drawn(end) ? advance(shaped_[end]) : 0;
      if (x + w > width && end > start) {
        if (last_break > start) end = last_break;  // at the last space
        break;
      }
      x += w;
      ++end;
    }
    // The line's range without the spaces that end it.
    std::size_t line_end = end;
    while (line_end > start && is_space(logical_[line_end - 1])) --line_end;
    lines.push_back({start, line_end});
    start = end;
    while (start < n && is_space(logical_[start])) ++start;
    if (start >= n) break;
  }
  return lines;
}

}  // namespace corvane::settings
