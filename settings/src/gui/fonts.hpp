// The program's fonts: DejaVu Sans, Sans Bold, Sans Oblique and Sans Mono, with
// Droid Sans Fallback (U+FF0B) and Symbola (the pictographs) merged in, baked into
// ImGui's atlas at every size the pages use, at the monitor's content scale.
//
// The atlas starts with Latin, Greek, Cyrillic and the program's symbols only, so it is
// small and quick to make. A text with other characters (a computer named in Chinese,
// a path in Korean, an emoji in a name) asks for their glyphs as it is drawn
// (want_glyphs); the window bakes them into the next atlas between frames, from the
// extra faces (extra_faces.hpp), and draws the frame again.
//
//   build_fonts(*io.Fonts, 1.5f, extra);       // at start, on a new scale, for new glyphs
//   { ScopedFont f(Face::Bold, 24); ImGui::TextUnformatted("Overview"); }
//   want_glyphs(name);                          // before drawing `name` in the current font
#pragma once

#include <imgui.h>

#include <span>
#include <string_view>
#include <vector>

namespace corvane::settings {

enum class Face { Regular, Bold, Italic, Mono };

// Text styles of the theme, in points.
inline constexpr float BODY_SIZE = 14;
inline constexpr float SMALL_SIZE = 12;
inline constexpr float MONO_SIZE = 13;
inline constexpr float HEADING_SIZE = 24;

// Code points baked into each font of the table beyond its own ranges, by the font's
// place in the table (sorted, without repeats).
using ExtraGlyphs = std::vector<std::vector<char32_t>>;

// Clears `atlas`, adds every font of the program's font table rasterised at `scale`
// pixels per point, the body font (Regular 14) first, so it is the default, with the
// `extra` glyphs merged in from the extra faces, and builds it. The caller sets
// io.FontGlobalScale = 1 / scale and makes the atlas texture.
void build_fonts(ImFontAtlas& atlas, float scale, const ExtraGlyphs& extra = {});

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

// Asks for the glyphs of `text` that `f` (else the current font) draws from an extra
// face: `text` is on screen in this frame. GUI thread; cheap for text without such
// characters. Text in drawing order (shown_text.hpp) asks for its joined Arabic forms.
void want_glyphs(ImFont* f, std::string_view text);
inline void want_glyphs(std::string_view text) { want_glyphs(ImGui::GetFont(), text); }

// After each frame: false when the glyphs to bake are those of the last call; else
// sets `extra` to them. At most MAX_EXTRA_GLYPHS are held (a hostile text cannot make
// the atlas huge); when they are all held, those not drawn for the longest time make
// room (text/glyph_budget.hpp), and a glyph on screen in this frame is never dropped.
bool take_glyph_wishes(ExtraGlyphs& extra);
inline constexpr std::size_t MAX_EXTRA_GLYPHS = 6000;
// Whether the frame drawn last drew text whose glyphs are still to be baked (it showed
// the replacement glyph for them; a later frame draws them). Until the next frame ends.
bool frame_awaits_glyphs();
// Starts again (a new context, as in tests) from the glyphs of the first atlas.
void reset_glyph_wishes(const ExtraGlyphs& baked = {});

// The extra glyphs the fonts that draw outside text need for `texts` (read before the
// window exists: the configuration, the status file), for the first atlas.
ExtraGlyphs glyphs_for_texts(std::span<const std::string_view> texts);

}  // namespace corvane::settings
