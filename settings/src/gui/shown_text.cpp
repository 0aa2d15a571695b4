/*
 * Turns text into the bytes to hand to ImGui, and measures it. Text that needs no reordering is
 * only viewed, so the caller's string must outlive the ShownText; other text is reordered line by
 * line into owned storage. Either way the glyphs of the final text are requested.
 */
#include "gui/shown_text.hpp"

#include "corvane/proto/utf8.hpp"
#include "gui/fonts.hpp"

namespace corvane::settings::ui {

float glyph_advance(const ImFont* f, float size, char32_t c) {
  if (c > 0x10FFFF) c = utf8::REPLACEMENT;
  // Advances are stored for the font's own size: drawn at 28, a 14-point font's advances double.
  return const_cast<ImFont*>(f)->GetCharAdvance(static_cast<ImWchar>(c)) * (size / f->FontSize);
}

ShownText::ShownText(ImFont* f, float size, std::string_view text, float wrap_width, BaseDirection base) {
  if (!needs_bidi(text)) {
    view_ = text;
    want_glyphs(f, text);
    return;
  }
  reordered_ = true;
  const auto advance = [f, size](char32_t c) { return glyph_advance(f, size, c); };
  // With <=, a text that ends in a newline still gets its last, empty line.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t newline = text.find('\n', start);
    const std::string_view line =
        text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    const BidiParagraph paragraph(line, base);
    if (wrap_width == FLT_MAX) {
      storage_ += paragraph.visual();
    } else {
      const auto lines = paragraph.wrap(wrap_width, advance);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) storage_ += '\n';
        storage_ += paragraph.visual(lines[i].begin, lines[i].end);
      }
    }
    if (newline == std::string_view::npos) break;
    storage_ += '\n';
    start = newline + 1;
  }
  // Set only once the storage is complete, since appending can move its buffer.
  view_ = storage_;
  want_glyphs(f, view_);
}

float shown_width(ImFont* f, float size, std::string_view text, BaseDirection base) {
  const ShownText shown(f, size, text, FLT_MAX, base);
  return f->CalcTextSizeA(size, FLT_MAX, 0, shown.begin(), shown.end()).x;
}

}  // namespace corvane::settings::ui
