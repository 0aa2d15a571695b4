#include "app/fonts.hpp"

#include <array>
#include <cmath>
#include <cstdlib>

#include "app/embedded.hpp"

namespace corvane::settings {
namespace {

// Text that users type or the system reports (names, addresses, paths, log lines):
// Latin, Greek, Cyrillic, punctuation, a few symbols and the replacement character.
constexpr ImWchar TEXT_RANGES[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2116, 0x2116,
    0x2122, 0x2122, 0x2139, 0x2139, 0x2190, 0x2193, 0x2212, 0x2212, 0x2302, 0x2302, 0x2699, 0x2699,
    0x26A0, 0x26A0, 0x27F3, 0x27F3, 0x2B06, 0x2B06, 0x2713, 0x2713, 0x2715, 0x2715, 0xFFFD, 0xFFFD, 0};
// Fixed texts of the program (headings, captions, icons): Latin-1 and the symbols.
constexpr ImWchar FIXED_RANGES[] = {
    0x0020, 0x00FF, 0x2013, 0x2014, 0x2018, 0x201E, 0x2022, 0x2022, 0x2026, 0x2026, 0x203A, 0x203A,
    0x2139, 0x2139, 0x2302, 0x2302, 0x2699, 0x2699, 0x26A0, 0x26A0, 0x27F3, 0x27F3, 0x2B06, 0x2B06,
    0x2713, 0x2713, 0x2715, 0x2715, 0xFFFD, 0xFFFD, 0};
// Merged in from Droid Sans Fallback and Symbola where the main face lacks them.
constexpr ImWchar FALLBACK_RANGES[] = {0xFF0B, 0xFF0B, 0};
constexpr ImWchar SYMBOL_RANGES[] = {0x2139, 0x2139, 0x27F3, 0x27F3, 0x1F4CB, 0x1F4CB, 0x1F4D6, 0x1F4D6,
                                     0x1F517, 0x1F517, 0x1F5B5, 0x1F5B5, 0};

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
    {Face::Regular, 14, TEXT_RANGES},  {Face::Regular, 11, FIXED_RANGES}, {Face::Regular, 12, FIXED_RANGES},
    {Face::Regular, 13, TEXT_RANGES}, {Face::Regular, 15, FIXED_RANGES}, {Face::Regular, 18, FIXED_RANGES},
    {Face::Bold, 11, FIXED_RANGES},    {Face::Bold, 13, FIXED_RANGES},    {Face::Bold, 14, TEXT_RANGES},
    {Face::Bold, 15, TEXT_RANGES},     {Face::Bold, 16, FIXED_RANGES},    {Face::Bold, 17, FIXED_RANGES},
    {Face::Bold, 18, FIXED_RANGES},    {Face::Bold, 20, FIXED_RANGES},    {Face::Bold, 24, FIXED_RANGES},
    {Face::Bold, 26, FIXED_RANGES},    {Face::Italic, 13, FIXED_RANGES},  {Face::Italic, 14, FIXED_RANGES},
    {Face::Mono, 12, TEXT_RANGES},     {Face::Mono, 13, TEXT_RANGES},
};
constexpr std::size_t FONT_COUNT = std::size(FONT_TABLE);

std::span<const std::uint8_t> face_data(Face face) {
  switch (face) {
    case Face::Regular: return embedded_bytes(corvane_font_sans, corvane_font_sans_end);
    case Face::Bold: return embedded_bytes(corvane_font_bold, corvane_font_bold_end);
    case Face::Italic: return embedded_bytes(corvane_font_oblique, corvane_font_oblique_end);
    case Face::Mono: return embedded_bytes(corvane_font_mono, corvane_font_mono_end);
  }
  return {};
}

void add_font(ImFontAtlas& atlas, std::span<const std::uint8_t> data, float pixels, const ImWchar* ranges,
              bool merge) {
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

}  // namespace

void build_fonts(ImFontAtlas& atlas, float scale) {
  atlas.Clear();
  const auto fallback = embedded_bytes(corvane_font_fallback, corvane_font_fallback_end);
  const auto symbols = embedded_bytes(corvane_font_symbols, corvane_font_symbols_end);
  for (const FontEntry& e : FONT_TABLE) {
    const float pixels = std::round(e.size * scale);
    add_font(atlas, face_data(e.face), pixels, e.ranges, false);
    add_font(atlas, fallback, pixels, FALLBACK_RANGES, true);
    add_font(atlas, symbols, pixels, SYMBOL_RANGES, true);
  }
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

}  // namespace corvane::settings
