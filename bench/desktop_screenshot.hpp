// A 4K screenshot (3840x2160) for the clipboard benchmarks: a gradient background,
// overlapping windows with title bars and lines of glyph-like marks, and a
// photo-like noisy area. The same pixels every time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "corvane/core/png.hpp"

namespace corvane::bench {

// Paints a solid 0xRRGGBB rectangle, clipped to the image, so a rectangle partly or wholly outside
// is fine. The screenshot is built from these calls alone, later ones covering earlier ones.
inline void fill_rect(RgbaImage& img, int x0, int y0, int w, int h, std::uint32_t rgb) {
  for (int y = std::max(0, y0); y < std::min<int>(img.height, y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min<int>(img.width, x0 + w); ++x) {
      std::uint8_t* p = img.pixels.data() + (std::size_t(y) * img.width + x) * 4;
      p[0] = static_cast<std::uint8_t>(rgb >> 16);
      p[1] = static_cast<std::uint8_t>(rgb >> 8);
      p[2] = static_cast<std::uint8_t>(rgb);
      p[3] = 255;
    }
  }
}

// The screenshot.
inline RgbaImage desktop_screenshot() {
  RgbaImage img{3840, 2160, std::vector<std::uint8_t>(std::size_t(3840) * 2160 * 4)};
  // Adds 0 to 63 to the blue byte from top to bottom (0x50 to 0x8F), so it never carries into
  // green.
  for (std::uint32_t y = 0; y < img.height; ++y) fill_rect(img, 0, y, img.width, 1, 0x203050 + (y * 64 / img.height));
  // The fixed seed keeps the pixels the same on every run. It must not be zero: xorshift would
  // then return zero forever. Adding, dropping or reordering a rnd() call changes everything drawn
  // after it.
  std::uint32_t s = 12345;
  auto rnd = [&] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  // The last two windows run past the right edge (w = 8 spans 3030 to 4430) and rely on the
  // clipping.
  for (int w = 0; w < 9; ++w) {
    const int x0 = 150 + w * 360, y0 = 120 + (w % 4) * 380, ww = 1400, wh = 900;
    fill_rect(img, x0, y0, ww, wh, 0xF5F7FB);
    fill_rect(img, x0, y0, ww, 36, 0x0F172A);
    for (int line = 0; line < 40; ++line) {
      const int ly = y0 + 60 + line * 20;
      for (int x = x0 + 20; x < x0 + ww - 40;) {
        const int glyph = 4 + rnd() % 7;
        if (rnd() % 6 == 0) {
          x += glyph;  // a space
          continue;
        }
        // A glyph advances 4 to 10 pixels; its last column stays blank as the gap to the next.
        for (int gx = 0; gx < glyph - 1; ++gx) {
          for (int gy = 0; gy < 12; ++gy) {
            if (rnd() % 3 == 0) fill_rect(img, x + gx, ly + gy, 1, 1, 0x334155);
          }
        }
        x += glyph;
      }
    }
  }
  for (int y = 1500; y < 2100; ++y) {
    for (int x = 2600; x < 3600; ++x) {
      const std::uint32_t v = rnd();
      // Red steps every 4 columns and green every 3 rows, both wrapping at 256; only the low five
      // bits of blue are noise.
      fill_rect(img, x, y, 1, 1, ((x / 4) & 0xFF) << 16 | ((y / 3) & 0xFF) << 8 | (v & 0x1F));
    }
  }
  return img;
}

}  // namespace corvane::bench
