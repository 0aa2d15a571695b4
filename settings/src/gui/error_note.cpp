#include "gui/error_note.hpp"

#include <cfloat>
#include <string>

#include "corvane/proto/utf8.hpp"
#include "document/error_snippet.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/shown_text.hpp"
#include "gui/widget_registry.hpp"
#include "gui/widgets.hpp"
#include "text/bidi_paragraph.hpp"
#include "text/caret_map.hpp"

namespace corvane::settings::ui {
namespace {

// The byte offset of the `n`-th character (0-based) of `s`, or its size.
std::size_t offset_of_character(std::string_view s, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < s.size(); ++i) at += utf8::decode(s, at).length;
  return at;
}

// The characters in `s`.
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < s.size(); ++n) at += utf8::decode(s, at).length;
  return n;
}

float width_of(ImFont* f, std::string_view s) {
  const float size = f->FontSize * ImGui::GetIO().FontGlobalScale;
  return f->CalcTextSizeA(size, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
}

void snippet(const ErrorSnippet& s, ImU32 ink) {
  ScopedFont mono(Face::Mono, MONO_SIZE);
  // A long source line is cut at the note's edge.
  const float left = ImGui::GetCursorScreenPos().x;
  ImGui::PushClipRect(ImVec2(left, -FLT_MAX / 2), ImVec2(left + available_width(), FLT_MAX / 2), true);
  struct PopClip {
    ~PopClip() { ImGui::PopClipRect(); }
  } pop;
  ImFont* f = ImGui::GetFont();
  const std::string gutter(s.line_number.size() + 1, ' ');
  const std::string shown = s.line_number + " | " + s.source;  // as typed; text() orders it
  text(gutter + "|", ink, Face::Mono, MONO_SIZE);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  text(shown, ink, Face::Mono, MONO_SIZE, false, BaseDirection::Auto);
  // Each caret centred under the character it marks.
  const float line = ImGui::GetTextLineHeight();
  const float top = ImGui::GetCursorScreenPos().y;
  ImGui::Dummy(ImVec2(0, line));
  const std::string prefix = s.line_number + " | ";
  const std::size_t first = s.column - 1;
  const std::size_t begin = offset_of_character(s.source, first);
  const std::size_t end = offset_of_character(s.source, first + s.length);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float caret = width_of(f, "^");
  const auto mark = [&](float x) {
    dl->AddText(f, ImGui::GetFontSize(), ImVec2(x, top), ink, "^");
    note_drawn_text("^", "caret", x, top, x + caret, top + line);
  };
  if (needs_bidi(shown)) {
    // The line is drawn in reading order (right-to-left words reversed): each caret
    // under its character where that is drawn.
    const BidiParagraph paragraph(shown, BaseDirection::Auto);
    const float size = ImGui::GetFontSize();
    const CaretMap map(paragraph.line(), paragraph.size(), [&](char32_t c) { return glyph_advance(f, size, c); });
    const std::size_t at_column = prefix.size() + first;  // the prefix is ASCII
    if (begin >= s.source.size()) {
      mark(at.x + map.x_of(paragraph.size()));
      return;
    }
    for (std::size_t i = 0, n = utf8_length(s.source.substr(begin, end - begin)); i < n; ++i) {
      const Span glyph = map.extent(at_column + i);
      mark(at.x + (glyph.x0 + glyph.x1 - caret) / 2);
    }
    return;
  }
  const float source_x = at.x + width_of(f, prefix);
  float x = source_x + width_of(f, std::string_view(s.source).substr(0, begin));
  if (begin >= s.source.size()) {
    // Past the end of the line (a missing value): one caret after it.
    mark(x);
    return;
  }
  for (std::size_t i = begin; i < end;) {
    const std::size_t next = i + utf8::decode(s.source, i).length;
    const float w = width_of(f, std::string_view(s.source).substr(i, next - i));
    mark(x + (w - caret) / 2);
    x += w;
    i = next;
  }
}

}  // namespace

void error_note(ImU32 fill, ImU32 text_colour, std::string_view s) {
  const SplitErrorText parts = split_error_snippet(s);
  if (!parts.snippet) {
    colored_note(fill, text_colour, s);
    return;
  }
  {
    Frame frame({fill, 0, 8, ImVec2(14, 10)});
    text(parts.before, text_colour, Face::Regular, BODY_SIZE, true, BaseDirection::LeftToRight);
    snippet(*parts.snippet, text_colour);
    if (!parts.after.empty())
      text(parts.after, text_colour, Face::Regular, BODY_SIZE, true, BaseDirection::LeftToRight);
  }
  add_space(8);
}

}  // namespace corvane::settings::ui
