/*
 * Finds the PNG bytes linked into the program and decodes them anew on each call, keeping no
 * pixels.
 */
#include "gui/logo.hpp"

#include "gui/embedded.hpp"

namespace corvane::settings {

std::span<const std::uint8_t> logo_png() { return embedded_bytes(corvane_logo_png, corvane_logo_png_end); }

std::optional<RgbaImage> decode_logo() {
  auto image = decode_png_rgba8(logo_png(), PNG_DECODE_LIMIT);
  if (!image) return std::nullopt;
  return std::move(*image);
}

}  // namespace corvane::settings
