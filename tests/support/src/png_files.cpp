/*
 * Encodes raw pixel rows as a PNG in memory through libpng, whose write callback appends to the
 * returned vector.
 */
#include "corvane/testing/png_files.hpp"

namespace corvane::testing {

std::vector<std::uint8_t> write_png(std::uint32_t w, std::uint32_t h, int colour, int depth,
                                    const std::vector<std::uint8_t>& raw, const std::vector<png_color>& palette,
                                    const std::vector<png_byte>& trns) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The vector's address travels as libpng's io pointer, because a lambda passed as a C callback
  // cannot capture.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency must be set before png_write_info(), which writes the chunks that
  // precede the image data.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // Rows are taken as equally long and unpadded: 12 bytes for a 2x2 RGB image of depth 8 give 6
  // per row. h must not be zero.
  const std::size_t row = raw.size() / h;
  for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(raw.data() + row * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace corvane::testing
