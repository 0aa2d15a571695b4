// Files linked into the program (see corvane_embed_files in cmake/CorvaneGuiStack.cmake):
// the subset fonts, the packed extra faces (extra_faces.hpp) and the logo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#define CORVANE_EMBEDDED(sym)           \
  extern "C" const unsigned char sym[]; \
  extern "C" const unsigned char sym##_end[];

CORVANE_EMBEDDED(corvane_font_sans)
CORVANE_EMBEDDED(corvane_font_bold)
CORVANE_EMBEDDED(corvane_font_oblique)
CORVANE_EMBEDDED(corvane_font_mono)
CORVANE_EMBEDDED(corvane_font_fallback)
CORVANE_EMBEDDED(corvane_font_symbols)
CORVANE_EMBEDDED(corvane_font_extra_bold)
CORVANE_EMBEDDED(corvane_font_extra_sans)
CORVANE_EMBEDDED(corvane_font_extra_cjk)
CORVANE_EMBEDDED(corvane_font_extra_emoji)
CORVANE_EMBEDDED(corvane_logo_png)

#undef CORVANE_EMBEDDED

namespace corvane::settings {

inline std::span<const std::uint8_t> embedded_bytes(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const std::uint8_t*>(begin), static_cast<std::size_t>(end - begin)};
}

}  // namespace corvane::settings
