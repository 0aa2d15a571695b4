#include "gui/fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "corvane/proto/utf8.hpp"
#include "gui/embedded.hpp"
#include "gui/extra_faces.hpp"
#include "gui/page_icons.hpp"
#include "text/bidi_paragraph.hpp"
#include "text/glyph_budget.hpp"

namespace corvane::settings {
namespace {

// Each list below gets the page icons of its face added (with_page_icons, from
// page_icons.hpp). U+2699 is also the General tab's icon.
//
// Text that users type or the system reports (names, addresses, paths, log lines):
// Latin, Greek, Cyrillic, punctuation, a few symbols and the replacement character.
constexpr ImWchar TEXT_RANGES[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20AC,
                                   0x20AC, 0x2116, 0x2116, 0x2122, 0x2122, 0x2139, 0x2139, 0x2190, 0x2193,
                                   0x2212, 0x2212, 0x2699, 0x2699, 0x26A0, 0x26A0, 0x27F3, 0x27F3, 0x2B06,
                                   0x2B06, 0x2713, 0x2713, 0x2715, 0x2715, 0xFFFD, 0xFFFD, 0};
// Fixed texts of the program (headings, captions, icons): Latin-1 and the symbols.
constexpr ImWchar FIXED_RANGES[] = {0x0020, 0x00FF, 0x2013, 0x2014, 0x2018, 0x201E, 0x2022, 0x2022, 0x2026, 0x2026,
                                    0x203A, 0x203A, 0x2139, 0x2139, 0x2699, 0x2699, 0x26A0, 0x26A0, 0x27F3, 0x27F3,
                                    0x2B06, 0x2B06, 0x2713, 0x2713, 0x2715, 0x2715, 0xFFFD, 0xFFFD, 0};
// Merged in from Droid Sans Fallback and Symbola where the main face lacks them.
constexpr ImWchar FALLBACK_RANGES[] = {0xFF0B, 0xFF0B, 0};
constexpr ImWchar SYMBOL_RANGES[] = {0x2139, 0x2139, 0x27F3, 0x27F3, 0};

// One of the lists above with the icons of the pages whose glyph its face holds; made
// once, kept for the program's life (ImGui reads the lists while it builds).
const ImWchar* with_page_icons(const ImWchar* base) {
  static const auto make = [](const ImWchar* list, IconFace face) {
    std::vector<ImWchar> out;
    for (; list[0]; list += 2) out.insert(out.end(), {list[0], list[1]});
    for (const PageIcon& page : page_icons()) {
      const auto icon = static_cast<ImWchar>(page.code_point);
      if (page.face == face) out.insert(out.end(), {icon, icon});
    }
    out.push_back(0);
    return out;
  };
  static const std::vector<ImWchar> text = make(TEXT_RANGES, IconFace::Text);
  static const std::vector<ImWchar> fixed = make(FIXED_RANGES, IconFace::Text);
  static const std::vector<ImWchar> symbols = make(SYMBOL_RANGES, IconFace::Symbols);
  if (base == TEXT_RANGES) return text.data();
  if (base == FIXED_RANGES) return fixed.data();
  return symbols.data();
}

struct FontEntry {
  Face face;
  float size;
  const ImWchar* ranges;
};

// Every face and size the pages draw with; the first is the default (body) font.
// Text from outside (names, addresses, paths, the log) is drawn in the body, strong
// and monospace faces and at 13 points (the names on the layout canvas); the other
// sizes show the program's own texts.
constexpr FontEntry FONT_TABLE[] = {
    {Face::Regular, 14, TEXT_RANGES}, {Face::Regular, 11, FIXED_RANGES}, {Face::Regular, 12, FIXED_RANGES},
    {Face::Regular, 13, TEXT_RANGES}, {Face::Regular, 15, FIXED_RANGES}, {Face::Regular, 18, FIXED_RANGES},
    {Face::Bold, 11, FIXED_RANGES},   {Face::Bold, 13, FIXED_RANGES},    {Face::Bold, 14, TEXT_RANGES},
    {Face::Bold, 15, TEXT_RANGES},    {Face::Bold, 16, FIXED_RANGES},    {Face::Bold, 17, FIXED_RANGES},
    {Face::Bold, 18, FIXED_RANGES},   {Face::Bold, 20, FIXED_RANGES},    {Face::Bold, 24, FIXED_RANGES},
    {Face::Bold, 26, FIXED_RANGES},   {Face::Italic, 13, FIXED_RANGES},  {Face::Italic, 14, FIXED_RANGES},
    {Face::Mono, 12, TEXT_RANGES},    {Face::Mono, 13, TEXT_RANGES},
};
constexpr std::size_t FONT_COUNT = std::size(FONT_TABLE);

std::span<const std::uint8_t> face_data(Face face) {
  switch (face) {
    case Face::Regular:
      return embedded_bytes(corvane_font_sans, corvane_font_sans_end);
    case Face::Bold:
      return embedded_bytes(corvane_font_bold, corvane_font_bold_end);
    case Face::Italic:
      return embedded_bytes(corvane_font_oblique, corvane_font_oblique_end);
    case Face::Mono:
      return embedded_bytes(corvane_font_mono, corvane_font_mono_end);
  }
  return {};
}

void add_font(ImFontAtlas& atlas, std::span<const std::uint8_t> data, float pixels, const ImWchar* ranges, bool merge) {
  if (data.empty()) return;
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;  // the bytes are part of the program
  cfg.MergeMode = merge;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  cfg.PixelSnapH = false;
  // ImGui takes a mutable pointer but never writes through it when it does not own the data.
  atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()), static_cast<int>(data.size()), pixels, &cfg,
                             ranges);
}

// Sorted code points as ImGui's zero-terminated pairs of a range list.
std::vector<ImWchar> as_ranges(const std::vector<char32_t>& codepoints) {
  std::vector<ImWchar> out;
  for (const char32_t c : codepoints) {
    if (!out.empty() && out.back() + 1 == c) {
      out.back() = static_cast<ImWchar>(c);
    } else {
      out.push_back(static_cast<ImWchar>(c));
      out.push_back(static_cast<ImWchar>(c));
    }
  }
  out.push_back(0);
  return out;
}

bool in_ranges(const ImWchar* ranges, char32_t c) {
  for (; ranges[0]; ranges += 2) {
    if (c >= ranges[0] && c <= ranges[1]) return true;
  }
  return false;
}

// The glyphs the frames draw beyond the built-in ranges, by font and code point.
// GUI thread only.
GlyphBudget budget{MAX_EXTRA_GLYPHS};
// The frame being drawn drew a glyph that the budget holds and the atlas lacks yet.
bool awaiting = false;

std::optional<std::size_t> table_index(const ImFont* f) {
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (!atlas || !f || atlas->Fonts.Size < static_cast<int>(FONT_COUNT)) return std::nullopt;
  for (std::size_t i = 0; i < FONT_COUNT; ++i) {
    if (atlas->Fonts[static_cast<int>(i)] == f) return i;
  }
  return std::nullopt;
}

// Whether the font at `index` of the table has `c` without an extra face.
bool built_in(std::size_t index, char32_t c) {
  return in_ranges(with_page_icons(FONT_TABLE[index].ranges), c) || in_ranges(FALLBACK_RANGES, c) ||
         in_ranges(with_page_icons(SYMBOL_RANGES), c);
}

bool all_ascii(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

void build_fonts(ImFontAtlas& atlas, float scale, const ExtraGlyphs& extra) {
  atlas.Clear();
  const auto fallback = embedded_bytes(corvane_font_fallback, corvane_font_fallback_end);
  const auto symbols = embedded_bytes(corvane_font_symbols, corvane_font_symbols_end);
  // ImGui reads the ranges while it builds: they live until the end of this call.
  std::vector<std::vector<ImWchar>> extra_ranges(FONT_COUNT);
  for (std::size_t i = 0; i < FONT_COUNT; ++i) {
    const FontEntry& e = FONT_TABLE[i];
    const float pixels = std::round(e.size * scale);
    add_font(atlas, face_data(e.face), pixels, with_page_icons(e.ranges), false);
    add_font(atlas, fallback, pixels, FALLBACK_RANGES, true);
    add_font(atlas, symbols, pixels, with_page_icons(SYMBOL_RANGES), true);
    if (i < extra.size() && !extra[i].empty()) {
      // Each glyph from the first extra face that has it.
      extra_ranges[i] = as_ranges(extra[i]);
      for (const ExtraFace face : EXTRA_FACES) {
        if (face == ExtraFace::Bold && e.face != Face::Bold) continue;
        add_font(atlas, extra_face_data(face), pixels, extra_ranges[i].data(), true);
      }
    }
  }
  atlas.Build();
}

ImFont* font(Face face, float size) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->Fonts.Size < static_cast<int>(FONT_COUNT)) return ImGui::GetFont();
  int best = -1;
  float best_gap = 0;
  for (std::size_t i = 0; i < FONT_COUNT; ++i) {
    if (FONT_TABLE[i].face != face) continue;
    const float gap = std::fabs(FONT_TABLE[i].size - size);
    if (best < 0 || gap < best_gap) best = static_cast<int>(i), best_gap = gap;
  }
  return best < 0 ? atlas->Fonts[0] : atlas->Fonts[best];
}

void want_glyphs(ImFont* f, std::string_view text) {
  if (all_ascii(text) || !f) return;
  std::optional<std::size_t> index;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded d = utf8::decode(text, at);
    at += d.length;
    const char32_t c = d.code_point;
    if (c < 0x80 || c > 0x10FFFF) continue;
    if (!index) index = table_index(f);
    if (!index) return;
    // Every extra glyph on screen is marked, baked or not, so the least recently drawn
    // make room when the budget is full.
    if (built_in(*index, c) || !any_extra_face_has(c)) continue;
    if (budget.use(*index, c) && !f->FindGlyphNoFallback(static_cast<ImWchar>(c))) awaiting = true;
  }
}

bool frame_awaits_glyphs() { return awaiting; }

bool take_glyph_wishes(ExtraGlyphs& extra) {
  budget.end_frame();
  awaiting = false;
  if (!budget.changed()) return false;
  extra = budget.take(FONT_COUNT);
  return true;
}

void reset_glyph_wishes(const ExtraGlyphs& baked) {
  budget = GlyphBudget(MAX_EXTRA_GLYPHS);
  awaiting = false;
  for (std::size_t font = 0; font < baked.size() && font < FONT_COUNT; ++font) {
    for (const char32_t c : baked[font]) budget.use(font, c);
  }
  budget.end_frame();
  budget.take(FONT_COUNT);  // baked already
}

ExtraGlyphs glyphs_for_texts(std::span<const std::string_view> texts) {
  std::set<char32_t> found;
  for (const std::string_view text : texts) {
    if (all_ascii(text)) continue;
    // Right-to-left lines are drawn with Arabic letters in their joined forms.
    std::string joined;
    if (needs_bidi(text)) {
      for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        joined += needs_bidi(line) ? BidiParagraph(line, BaseDirection::Auto).visual() : std::string(line);
        joined += '\n';
        start = end + 1;
      }
    }
    const std::string_view drawn = joined.empty() ? text : joined;
    for (std::size_t at = 0; at < drawn.size();) {
      const utf8::Decoded d = utf8::decode(drawn, at);
      at += d.length;
      if (d.code_point >= 0x80 && d.code_point <= 0x10FFFF && !in_ranges(with_page_icons(TEXT_RANGES), d.code_point) &&
          any_extra_face_has(d.code_point))
        found.insert(d.code_point);
      if (found.size() >= MAX_EXTRA_GLYPHS / 8) break;
    }
  }
  ExtraGlyphs extra(FONT_COUNT);
  if (found.empty()) return extra;
  const std::vector<char32_t> list(found.begin(), found.end());
  for (std::size_t i = 0; i < FONT_COUNT; ++i) {
    if (FONT_TABLE[i].ranges == TEXT_RANGES) extra[i] = list;
  }
  return extra;
}

}  // namespace corvane::settings
