/*
 * Tests encoding to PNG, decoding to 8-bit RGBA, and reading the size from the header without
 * decoding. What encode_png writes is checked twice, by walking its chunks and by decoding it back
 * to the pixels that gradient made. Images of other colour types and bit depths are built with
 * testing::write_png and compared with pixels worked out by hand. Refused input comes back as an
 * error in the result, so tests check the result before they use its value.
 */
#include "corvane/core/png.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "corvane/testing/png_files.hpp"

namespace corvane {
namespace {

// Lists the chunk names in file order. After the 8-byte signature a chunk is a 4-byte length, a
// 4-byte name, the data and a 4-byte checksum, so the next one starts 12 + len bytes on. The loop
// ends when no full length and name are left.
std::vector<std::string> chunk_names(const std::vector<std::uint8_t>& png) {
  std::vector<std::string> names;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    // The length is big-endian. The first byte is made unsigned before the shift, since as an int
    // a byte of 128 or more would turn negative.
    const std::uint32_t len = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    names.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    at += 12 + len;
  }
  return names;
}

RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  // i * 7 alone would repeat every 256 bytes; i / 13 breaks that up. The alpha bytes vary as well,
  // so a codec that changed colours under partial alpha would fail the exact comparison.
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  return img;
}

TEST(Png, RoundTripIsExactAndTheSamePixelsGiveTheSameBytes) {
  const RgbaImage img = gradient(37, 19);
  auto a = encode_png(img);
  auto b = encode_png(img);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  // No further chunks are allowed; a time stamp, for one, could make equal pixels give different
  // bytes.
  EXPECT_EQ(chunk_names(*a), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // The header's data starts at 16, after the signature and the chunk's length and name. Width and
  // height take 8 bytes, which puts the bit depth at 24.
  EXPECT_EQ((*a)[8 + 8 + 8], 8);   // bit depth
  EXPECT_EQ((*a)[8 + 8 + 9], 6);   // colour type RGBA
  EXPECT_EQ((*a)[8 + 8 + 12], 0);  // not interlaced
  auto back = decode_png_rgba8(*a);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 37u);
  EXPECT_EQ(back->height, 19u);
  EXPECT_EQ(back->pixels, img.pixels);
}

TEST(Png, EncodingRefusesEmptyOrMismatchedBuffers) {
  EXPECT_FALSE(encode_png(RgbaImage{0, 5, {}}));
  EXPECT_FALSE(encode_png(RgbaImage{5, 0, {}}));
  RgbaImage short_buffer = gradient(4, 4);
  // 4x4 pixels need 64 bytes; this leaves 63.
  short_buffer.pixels.pop_back();
  EXPECT_FALSE(encode_png(short_buffer));
}

struct KindCase {
  const char* name;
  std::vector<std::uint8_t> png;
  std::vector<std::uint8_t> rgba;  // two pixels
};

TEST(Png, EveryKindOfPngComesOutAsEightBitRgba) {
  using testing::write_png;
  // Gray is copied to all three colours and missing alpha becomes 255. Samples below 8 bits are
  // stretched to the full range, so a 1-bit 1 becomes 255, and of 16-bit samples the high byte
  // stays. The palette's transparency list covers its first entry only, which leaves the second
  // opaque.
  const KindCase cases[] = {
      {"RGB: opaque", write_png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}},
      {"palette with a transparent first entry",
       write_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0}),
       {10, 20, 30, 0, 40, 50, 60, 255}},
      {"8-bit gray", write_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}), {7, 7, 7, 255, 9, 9, 9, 255}},
      {"1-bit gray", write_png(2, 1, PNG_COLOR_TYPE_GRAY, 1, {0b1000'0000}), {255, 255, 255, 255, 0, 0, 0, 255}},
      {"gray with alpha",
       write_png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 128, 60, 0}),
       {50, 50, 50, 128, 60, 60, 60, 0}},
      {"16-bit gray: the high byte",
       write_png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xab, 0xcd}),
       {0x12, 0x12, 0x12, 255, 0xab, 0xab, 0xab, 255}},
      {"16-bit RGB",
       write_png(2, 1, PNG_COLOR_TYPE_RGB, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}),
       {1, 2, 3, 255, 4, 5, 6, 255}},
      {"16-bit RGBA",
       write_png(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0, 1, 0, 2, 0, 3, 0, 4, 9, 0, 8, 0, 7, 0, 6, 0}),
       {0, 0, 0, 0, 9, 8, 7, 6}},
      {"16-bit gray with alpha",
       write_png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0xff, 0, 0x80, 0, 0, 0, 0xff, 0xff}),
       {255, 255, 255, 128, 0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    auto got = decode_png_rgba8(c.png);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(got->width, 2u) << c.name;
    EXPECT_EQ(got->height, 1u) << c.name;
    EXPECT_EQ(got->pixels, c.rgba) << c.name;
  }
}

TEST(Png, TheAnnouncedSizeIsReadFromTheHeaderAlone) {
  const auto png = *encode_png(gradient(37, 19));
  // 24 bytes reach exactly to the end of the height: 8 of signature, 8 of length and name, and 4
  // each for width and height. One byte less must fail.
  const auto size = png_announced_size(std::vector<std::uint8_t>(png.begin(), png.begin() + 24));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 37u);
  EXPECT_EQ(size->height, 19u);
  EXPECT_FALSE(png_announced_size(std::vector<std::uint8_t>(png.begin(), png.begin() + 23)));
  std::vector<std::uint8_t> other = png;
  other[12] = 'X';  // not the header chunk
  EXPECT_FALSE(png_announced_size(other));
}

TEST(Png, BrokenInputAndOversizedImagesAreErrors) {
  auto good = *encode_png(gradient(8, 8));
  EXPECT_FALSE(decode_png_rgba8(std::vector<std::uint8_t>{}));
  EXPECT_FALSE(decode_png_rgba8(std::vector<std::uint8_t>(good.begin(), good.begin() + 8)));
  // The last 20 bytes are the whole 12-byte IEND chunk and the 8 bytes before it: IDAT's checksum
  // and the last 4 bytes of its compressed data.
  EXPECT_FALSE(decode_png_rgba8(std::vector<std::uint8_t>(good.begin(), good.end() - 20)));
  std::vector<std::uint8_t> not_png = good;
  not_png[1] = 'X';
  EXPECT_EQ(decode_png_rgba8(not_png).error(), "not a PNG file");
  // 8x8 RGBA needs 256 bytes of pixels.
  EXPECT_EQ(decode_png_rgba8(good, 255).error(), "decoded image is larger than the limit");
  // The limit is inclusive: exactly 256 bytes still pass.
  EXPECT_TRUE(decode_png_rgba8(good, 256));
}

}  // namespace
}  // namespace corvane
