/*
 * Encodes RGBA pixels to PNG in memory and decodes PNG data to 8-bit RGBA, both through libpng.
 * Each direction creates its libpng structs, runs the reading or writing calls inside guarded,
 * destroys the structs and only then looks at the outcome. An error goes from on_error, which
 * stores the text, by a jump back into guarded, which returns false. The buffers being filled
 * belong to the outer function, so they outlive the jump and are freed normally.
 */
#include "corvane/core/png.hpp"

#include <csetjmp>
#include <cstring>
#include <limits>
#include <utility>

#include <png.h>

namespace corvane {
namespace {

// libpng reports errors through longjmp; the message is kept here first.
struct ErrorState {
  std::string message;
};

void on_error(png_structp png, png_const_charp message) {
  if (auto* state = static_cast<ErrorState*>(png_get_error_ptr(png))) state->message = message;
  // libpng requires that its error handler does not return.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct ReadCursor {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // Subtracting cannot wrap, since the cursor never passes the end, whereas at + count could.
  if (count > cursor->data.size() - cursor->at) png_error(png, "truncated PNG data");
  std::memcpy(out, cursor->data.data() + cursor->at, count);
  cursor->at += count;
}

void write_bytes(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void flush_nothing(png_structp) {}

// Runs `body` with libpng's error jump in place; false when libpng gave up.
// Kept in a function of its own so no object with a destructor lives across setjmp.
template <typename F>
bool guarded(png_structp png, F&& body) {
  // setjmp returns 0 at first and a nonzero value when png_longjmp comes back here. The jump runs
  // no destructors, so body must not hold local objects that need one while it calls libpng.
  if (setjmp(png_jmpbuf(png))) return false;
  body();
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return std::unexpected(std::string("image has no pixels"));
  const std::uint64_t row = std::uint64_t{image.width} * 4;
  // The 31-bit limits are tested first, so row * image.height is at most 4 * (2^31 - 1)^2 and
  // stays below 2^64. An image of 2 by 3 must bring 24 bytes.
  if (image.width > PNG_UINT_31_MAX || image.height > PNG_UINT_31_MAX || row * image.height != image.pixels.size())
    return std::unexpected(std::string("pixel buffer does not match the image size"));

  ErrorState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!png) return std::unexpected(std::string("out of memory"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("out of memory"));
  }
  std::vector<std::uint8_t> out;
  out.reserve(image.pixels.size() / 4 + 1024);
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.pixels.data() + row * y);

  const bool ok = guarded(png, [&] {
    png_set_write_fn(png, &out, write_bytes, flush_nothing);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  });
  png_destroy_write_struct(&png, &info);
  if (!ok) return std::unexpected(state.message.empty() ? std::string("PNG encoding failed") : state.message);
  return out;
}

// Looks at the first 24 bytes and decodes no pixels, so the size is only what the header claims:
// zero, or far more than the data holds, can come back.
std::optional<PngSize> png_announced_size(std::span<const std::uint8_t> data) {
  // Signature, then the IHDR chunk: length 13, the name, width and height.
  static constexpr std::uint8_t ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (data.size() < 24 || png_sig_cmp(data.data(), 0, 8) != 0 || std::memcmp(data.data() + 8, ihdr, 8) != 0)
    return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
           std::uint32_t{data[at + 3]};
  };
  return PngSize{be32(16), be32(20)};
}

std::expected<RgbaImage, std::string> decode_png_rgba8(std::span<const std::uint8_t> data, std::size_t limit) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return std::unexpected(std::string("not a PNG file"));

  ErrorState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!png) return std::unexpected(std::string("out of memory"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(std::string("out of memory"));
  }
  ReadCursor cursor{data, 0};
  RgbaImage result;
  std::vector<png_bytep> rows;
  bool too_large = false;
  bool not_rgba8 = false;

  const bool ok = guarded(png, [&] {
    png_set_read_fn(png, &cursor, read_bytes);
    // Ancillary chunks are held in memory too; keep them bounded as well.
    png_set_chunk_malloc_max(png, limit);
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    // Asked before the transforms are set. A tRNS chunk becomes alpha through png_set_expand, so
    // the opaque filler below is added only when there is neither; gray without tRNS goes from 1
    // channel to 3 and then to 4.
    const bool has_alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    // Palette to RGB, gray below 8 bits to 8, tRNS to alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (!has_alpha) png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
    // Interlaced images are read whole, every pass into the same rows.
    png_set_interlace_handling(png);
    // Applies the transforms to info, so the channel count, depth and row size read below describe
    // the output.
    png_read_update_info(png, info);

    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8) {
      not_rgba8 = true;
      return;
    }
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // Dividing avoids an overflow in row_bytes * height. With a limit of 100 and 3 rows, 100 / 3
    // is 33: rows of 32 bytes pass with 96 in all, rows of 36 do not.
    if (result.height != 0 && row_bytes > limit / result.height) {
      too_large = true;
      return;
    }
    result.pixels.resize(row_bytes * result.height);
    rows.resize(result.height);
    for (std::uint32_t y = 0; y < result.height; ++y) rows[y] = result.pixels.data() + row_bytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
  });
  png_destroy_read_struct(&png, &info, nullptr);
  // The early returns in the body leave ok true, so these flags need their own checks.
  if (too_large) return std::unexpected(std::string("decoded image is larger than the limit"));
  if (not_rgba8) return std::unexpected(std::string("image does not convert to 8-bit RGBA"));
  if (!ok) return std::unexpected(state.message.empty() ? std::string("PNG decoding failed") : state.message);
  return result;
}

}  // namespace corvane
