/*
 * Converts bitmaps in both directions between packed DIB bytes and RGBA rows stored from the top.
 * Reading checks the header, the image size and the format before anything is allocated, then
 * moves one offset past the header, the masks and the colour table, checking the remaining length
 * at each step so the pixel loop needs no bounds checks. Writing produces a single fixed layout, a
 * V5 header with its rows directly behind it. Multi-byte fields are assembled byte by byte, so the
 * host's byte order and the alignment of the data do not matter.
 */
#include "windows/pure/clipboard_dib.hpp"

#include <algorithm>
#include <bit>
#include <optional>

namespace corvane::win {

namespace {

constexpr std::uint32_t SRGB_COLOUR_SPACE = 0x73524742;  // LCS_sRGB, 'sRGB'
constexpr std::uint32_t INTENT_IMAGES = 4;               // LCS_GM_IMAGES

// Does no bounds check: the caller must have made sure that at + 4 bytes exist. Each byte is
// widened before its shift, so a top byte of 0x80 or more does not reach a sign bit.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One colour channel of a bit mask, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    // An empty mask keeps shift and bits at 0. countr_zero(0) would be 32, and shifting a 32-bit
    // value by that much is undefined.
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    // Wide channels keep their top 8 bits: the 10-bit value 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    // Narrow channels are stretched so that their maximum becomes 255. With 5 bits, 31 gives 255
    // and 16 gives 16 * 255 / 31 = 131.
    return static_cast<std::uint8_t>(v * 255 / ((1u << bits) - 1));
  }
};

struct Masks {
  std::uint32_t r = 0, g = 0, b = 0, a = 0;
};

std::unexpected<std::string> fail(const char* why) { return std::unexpected(std::string(why)); }

}  // namespace

std::expected<RgbaImage, std::string> dib_to_rgba(std::span<const std::uint8_t> dib, std::size_t limit) {
  if (dib.size() < 40) return fail("the bitmap is shorter than its header");
  const std::uint32_t header = u32(dib, 0);
  // From here on the whole declared header is known to be present, so its fields can be read
  // without further checks.
  if (header < 40 || header > dib.size()) return fail("the bitmap header has an unknown size");
  const auto width = static_cast<std::int32_t>(u32(dib, 4));
  const auto raw_height = static_cast<std::int32_t>(u32(dib, 8));
  const std::uint16_t bpp = u16(dib, 14);
  const std::uint32_t compression = u32(dib, 16);
  const std::uint32_t colours_used = u32(dib, 32);
  if (width <= 0 || raw_height == 0) return fail("the bitmap has no pixels");
  const bool top_down = raw_height < 0;
  // Negated in 64 bits because the lowest 32-bit height, -2147483648, has no positive 32-bit
  // counterpart.
  const std::uint64_t height = top_down ? -std::int64_t{raw_height} : std::int64_t{raw_height};
  // Runs before the pixels are allocated. Even the largest sides, (2^31 - 1) * 2^31 * 4, stay
  // below 2^64, so the product cannot wrap past the limit.
  if (std::uint64_t(width) * height * 4 > limit) return fail("the bitmap is larger than the limit");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    return fail("the bitmap has an unsupported pixel size");
  }
  const bool bitfields = compression == DIB_BITFIELDS || compression == DIB_ALPHABITFIELDS;
  if (compression != DIB_RGB && !(bitfields && (bpp == 16 || bpp == 32))) {
    return fail("compressed bitmaps are not supported");
  }

  std::size_t at = header;
  Masks masks;
  // Defaults for bitmaps without masks of their own; the bitfields branch below replaces them.
  if (bpp == 16) masks = {0x7C00, 0x03E0, 0x001F, 0};
  if (bpp == 32) masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  if (bitfields) {
    if (header >= 52) {  // the masks are part of the header (V2 and later)
      masks = {u32(dib, 40), u32(dib, 44), u32(dib, 48), header >= 56 ? u32(dib, 52) : 0};
    } else {
      // With a shorter header the masks sit between header and colour table, so the offset has to
      // move past them: 12 bytes for three masks, 16 for four.
      const std::size_t count = compression == DIB_ALPHABITFIELDS ? 4 : 3;
      if (dib.size() < at + 4 * count) return fail("the bitmap is shorter than its colour masks");
      masks = {u32(dib, at), u32(dib, at + 4), u32(dib, at + 8), count == 4 ? u32(dib, at + 12) : 0};
      at += 4 * count;
    }
  }

  // A count of 0 means a full table for palette images, such as 16 entries at 4 bits. Deeper
  // images may carry a table too; it is not used for their colours but must still be skipped to
  // find the pixels.
  const std::uint64_t table_entries = colours_used != 0 ? colours_used : (bpp <= 8 ? (1u << bpp) : 0);
  if (bpp <= 8 && table_entries > 256) return fail("the bitmap's colour table is too long");
  if (dib.size() < at + table_entries * 4) return fail("the bitmap is shorter than its colour table");
  const std::span<const std::uint8_t> table = dib.subspan(at, table_entries * 4);
  at += table_entries * 4;

  // Rows are padded to 4 bytes, but the last one may lack its padding. At 24 bits and width 5, a
  // row holds 15 bytes and the stride is 16, so two rows need only 16 + 15 = 31 bytes. The earlier
  // length checks keep the offset within the data, so the subtraction below cannot wrap.
  const std::uint64_t stride = (std::uint64_t(width) * bpp + 31) / 32 * 4;
  const std::uint64_t row_bytes = (std::uint64_t(width) * bpp + 7) / 8;
  if (dib.size() - at < stride * (height - 1) + row_bytes) return fail("the bitmap is shorter than its pixels");

  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.pixels.resize(std::size_t(width) * height * 4);
  const Channel r(masks.r), g(masks.g), b(masks.b), a(masks.a);
  const bool has_alpha = bpp == 32 && masks.a != 0;
  bool any_alpha = false;
  for (std::uint64_t y = 0; y < height; ++y) {
    // Output rows run from the top; in a bottom-up bitmap of height 3, output row 0 comes from
    // source row 2.
    const std::uint64_t source_row = top_down ? y : height - 1 - y;
    const std::uint8_t* row = dib.data() + at + source_row * stride;
    std::uint8_t* out = image.pixels.data() + y * std::uint64_t(width) * 4;
    for (std::int32_t x = 0; x < width; ++x, out += 4) {
      if (bpp <= 8) {
        const std::uint32_t bit = std::uint32_t(x) * bpp;
        // The leftmost pixel is in the highest bits of its byte. At 4 bits, x = 0 shifts by 4 and
        // x = 1 shifts by 0.
        const std::uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // A table may be shorter than the pixel size allows, so an index past its end becomes
        // black instead of reading beyond the table.
        if (index < table_entries) {
          // Table entries are stored blue, green, red and one byte that is ignored here.
          out[0] = table[index * 4 + 2];
          out[1] = table[index * 4 + 1];
          out[2] = table[index * 4];
        } else {
          out[0] = out[1] = out[2] = 0;
        }
        out[3] = 255;
      } else if (bpp == 24) {
        const std::uint8_t* p = row + std::size_t(x) * 3;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = 255;
      } else {
        const std::uint32_t pixel =
            bpp == 16 ? u16({row, row_bytes}, std::size_t(x) * 2) : u32({row, row_bytes}, std::size_t(x) * 4);
        out[0] = r(pixel);
        out[1] = g(pixel);
        out[2] = b(pixel);
        out[3] = has_alpha ? a(pixel) : 255;
        any_alpha = any_alpha || out[3] != 0;
      }
    }
  }
  // This can only be decided after the last pixel: a single nonzero alpha means the channel is in
  // use, and then the zeros are kept as real transparency.
  if (has_alpha && !any_alpha) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  }
  return image;
}

// Relies on image.pixels holding width * height * 4 bytes. The buffer starts zeroed, so header
// fields not set here stay 0. At 4 bytes a pixel every row is already a multiple of 4, so no
// padding is written.
std::vector<std::uint8_t> rgba_to_dibv5(const RgbaImage& image) {
  const std::size_t pixels = std::size_t(image.width) * image.height * 4;
  std::vector<std::uint8_t> out(DIBV5_HEADER_SIZE + pixels, 0);
  put32(out, 0, DIBV5_HEADER_SIZE);
  put32(out, 4, image.width);
  put32(out, 8, image.height);  // positive: bottom-up
  out[12] = 1;                  // planes
  out[14] = 32;                 // bits a pixel
  put32(out, 16, DIB_BITFIELDS);
  put32(out, 20, static_cast<std::uint32_t>(pixels));
  put32(out, 40, 0x00FF0000);
  put32(out, 44, 0x0000FF00);
  put32(out, 48, 0x000000FF);
  put32(out, 52, 0xFF000000);
  put32(out, 56, SRGB_COLOUR_SPACE);
  put32(out, 108, INTENT_IMAGES);
  const std::size_t row = std::size_t(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // The first row written is the last row of the image, matching the positive height in the
    // header.
    const std::uint8_t* in = image.pixels.data() + std::size_t(image.height - 1 - y) * row;
    std::uint8_t* o = out.data() + DIBV5_HEADER_SIZE + std::size_t(y) * row;
    for (std::uint32_t x = 0; x < image.width; ++x, in += 4, o += 4) {
      o[0] = in[2];
      o[1] = in[1];
      o[2] = in[0];
      o[3] = in[3];
    }
  }
  return out;
}

}  // namespace corvane::win
