// Where a caret and a selection stand on one line of glyphs in drawing order (a
// BidiParagraph's line), for a text field that holds right-to-left text: the field
// keeps its caret and selection in logical (typed) positions; this maps them to
// places on the line and back, so the caret is drawn beside the letter it follows,
// a click lands between the letters under the pointer, the arrow keys move the caret
// the way they point and a selection covers exactly the chosen letters.
//
// A caret position is a code point index of the text, 0 to its size; x is measured
// from the line's left end.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "text/bidi_paragraph.hpp"

namespace corvane::settings {

// A stretch of the line, left to right.
struct Span {
  float x0 = 0, x1 = 0;
  bool operator==(const Span&) const = default;
};

class CaretMap {
 public:
  // `glyphs`: the line in drawing order; `count`: the code points of the text (glyphs
  // may leave some out); `advance`: each glyph's width.
  CaretMap(std::span<const VisualGlyph> glyphs, std::size_t count, const std::function<float(char32_t)>& advance);

  float width() const { return width_; }

  // Where the caret at `caret` is drawn: beside the letter before it, on the side
  // that letter's direction runs to, unless the letter after it sits in a deeper run
  // (a word in the other direction starts there): then beside that letter, on the
  // side it starts from. At either end of the text, beside the one letter there is.
  float x_of(std::size_t caret) const;
  // The caret position nearest to `x`: before or after the glyph under it, by the
  // half it falls in and the glyph's direction.
  std::size_t caret_at(float x) const;
  // The caret position one step to the left (`direction` < 0) or right of `caret` on
  // the line; `caret` itself at that end of the line.
  std::size_t step(std::size_t caret, int direction) const;
  // The stretches that the characters [from, to) (in either order) cover, left to
  // right, touching ones joined.
  std::vector<Span> spans(std::size_t from, std::size_t to) const;
  // The stretch of one character's glyph; empty (x0 == x1) for one that draws nothing.
  Span extent(std::size_t index) const;

 private:
  struct Placed {
    float x0 = 0, x1 = 0;
    int level = 0;
    bool rtl() const { return (level & 1) != 0; }
  };
  std::vector<int> glyph_of_;  // by code point index: its glyph in placed_, or -1
  std::vector<Placed> placed_;
  std::vector<std::size_t> logical_of_;  // by glyph: its code point index
  std::vector<float> caret_x_;           // by caret position
  float width_ = 0;
};

}  // namespace corvane::settings
