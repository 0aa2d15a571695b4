// A paragraph of text in the order and the letter forms it is drawn in. The GUI
// toolkit draws code points one after the other from left to right, so text with
// right-to-left letters (Hebrew, Arabic, a name someone typed) is prepared here
// first, with FriBidi: the Unicode bidirectional algorithm orders each line's runs,
// Arabic letters take their joined forms (the presentation forms U+FB50-U+FDFF and
// U+FE70-U+FEFF, which the fonts draw as code points), lam and alef become their
// ligature, and brackets inside right-to-left runs are mirrored. Marks that draw
// nothing (bidi controls, joiners, a ligature's second half) are left out of what is
// drawn but keep their place in the logical text, so a caret can still stand there.
//
//   BidiParagraph p(name, BaseDirection::Auto);
//   for (const LineRange& l : p.wrap(width, advance)) draw(p.visual(l.begin, l.end));
//
// Indices are code points of the paragraph in logical (typed) order. The paragraph
// holds no line feed: callers split at '\n' first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings {

// The direction a paragraph is laid out in: that of its first strong letter (the
// Unicode rule, for names and paths), or left to right whatever it holds (for the
// program's own sentences, which may quote a name).
enum class BaseDirection { Auto, LeftToRight };

// Whether drawing `text` needs a BidiParagraph: it holds a right-to-left letter or a
// bidi control. Quick for ASCII.
bool needs_bidi(std::string_view text);

// One glyph of a line in drawing order.
struct VisualGlyph {
  char32_t c = 0;           // the code point to draw (shaped)
  std::size_t logical = 0;  // its code point's index in the paragraph
  int level = 0;            // its embedding level: odd in a right-to-left run

  bool rtl() const { return (level & 1) != 0; }
  bool operator==(const VisualGlyph&) const = default;
};

// A line of a paragraph: the code points [begin, end).
struct LineRange {
  std::size_t begin = 0, end = 0;
  bool operator==(const LineRange&) const = default;
};

class BidiParagraph {
 public:
  // Malformed UTF-8 reads as U+FFFD, one per malformed sequence.
  BidiParagraph(std::string_view utf8, BaseDirection base);

  // Code points in the paragraph.
  std::size_t size() const { return logical_.size(); }
  // The resolved direction of the paragraph.
  bool rtl() const { return rtl_; }
  // The paragraph's code points as typed.
  const std::u32string& logical() const { return logical_; }

  // The glyphs of the code points [begin, end) in drawing order, left to right, without
  // those that draw nothing.
  std::vector<VisualGlyph> line(std::size_t begin, std::size_t end) const;
  std::vector<VisualGlyph> line() const { return line(0, size()); }
  // The same as UTF-8 text, ready to draw.
  std::string visual(std::size_t begin, std::size_t end) const;
  std::string visual() const { return visual(0, size()); }

  // Breaks the paragraph into lines no wider than `width`, each glyph as wide as
  // `advance` says: after spaces where a line has them, else between characters; a
  // line's trailing spaces may run past the width and are not part of its range, the
  // spaces that start the next line are skipped. At least one line (empty text: one
  // empty line).
  std::vector<LineRange> wrap(float width, const std::function<float(char32_t)>& advance) const;

 private:
  bool drawn(std::size_t i) const { return drawn_[i] != 0; }

  std::u32string logical_;
  std::u32string shaped_;             // logical order, joined forms and mirrored brackets
  std::vector<std::uint32_t> types_;  // FriBidi's bidi types
  std::vector<std::int8_t> levels_;   // resolved embedding levels
  std::vector<std::uint8_t> drawn_;   // 0: draws nothing
  bool rtl_ = false;
};

}  // namespace corvane::settings
