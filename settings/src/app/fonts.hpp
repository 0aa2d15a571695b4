// The program's fonts: DejaVu Sans, Sans Bold, Sans Oblique and Sans Mono, with
// Droid Sans Fallback (U+FF0B) and Symbola (the pictographs) merged in, baked into
// ImGui's atlas at every size the pages use, at the monitor's content scale.
//
//   build_fonts(*io.Fonts, 1.5f);              // at start and when the scale changes
//   { ScopedFont f(Face::Bold, 24); ImGui::TextUnformatted("Overview"); }
#pragma once

#include <imgui.h>

namespace corvane::settings {

enum class Face { Regular, Bold, Italic, Mono };

// Text styles of the theme, in points.
inline constexpr float BODY_SIZE = 14;
inline constexpr float SMALL_SIZE = 12;
inline constexpr float MONO_SIZE = 13;
inline constexpr float HEADING_SIZE = 24;

// Clears `atlas` and adds every font of the program's font table rasterised at
// `scale` pixels per point, the body font (Regular 14) first, so it is the default.
// The caller sets io.FontGlobalScale = 1 / scale and builds the atlas texture.
void build_fonts(ImFontAtlas& atlas, float scale);

// The font of `face` at `size` points in the current context's atlas: the exact size
// when the table has it, otherwise the nearest size of that face.
ImFont* font(Face face, float size);

// Pushes font(face, size) for the life of the object.
class ScopedFont {
 public:
  ScopedFont(Face face, float size) { ImGui::PushFont(font(face, size)); }
  ~ScopedFont() { ImGui::PopFont(); }
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;
};

}  // namespace corvane::settings
