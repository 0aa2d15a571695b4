// Text from outside (names, paths, log lines, messages that quote them) as the window
// draws it: unchanged unless it holds right-to-left letters or bidi controls; then each
// line in drawing order with Arabic letters joined (text/bidi_paragraph.hpp), and,
// when it wraps, broken into lines first, so a right-to-left paragraph's lines come in
// reading order. Asks for the glyphs it draws (fonts.hpp), the joined forms included.
//
//   const ShownText shown(ImGui::GetFont(), ImGui::GetFontSize(), name);
//   ImGui::TextUnformatted(shown.begin(), shown.end());
//
// The registry of drawn texts (widget_registry.hpp) keeps recording the text as typed.
#pragma once

#include <imgui.h>

#include <cfloat>
#include <string>
#include <string_view>

#include "text/bidi_paragraph.hpp"

namespace corvane::settings::ui {

class ShownText {
 public:
  // `text` in font `f` at `size` points; lines that end with '\n' stay lines, and each
  // is broken at `wrap_width` points (FLT_MAX: not wrapped).
  ShownText(ImFont* f, float size, std::string_view text, float wrap_width = FLT_MAX,
            BaseDirection base = BaseDirection::Auto);

  std::string_view view() const { return view_; }
  const char* begin() const { return view_.data(); }
  const char* end() const { return view_.data() + view_.size(); }
  // Whether it differs from the text given (then it is already broken into lines).
  bool reordered() const { return reordered_; }

 private:
  std::string storage_;
  std::string_view view_;
  bool reordered_ = false;
};

// How wide `text` is drawn (on one line) in `f` at `size` points.
float shown_width(ImFont* f, float size, std::string_view text, BaseDirection base = BaseDirection::Auto);

// Each glyph's width in `f` at `size` points, as ImGui lays text out.
float glyph_advance(const ImFont* f, float size, char32_t c);

}  // namespace corvane::settings::ui
