#include "corvane/core/png.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "corvane/testing/png_files.hpp"

namespace corvane {
namespace {

using testing::write_png;

std::vector<std::string> chunk_names(const std::vector<std::uint8_t>& png) {
  std::vector<std::string> names;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t len = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    names.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    at += 12 + len;
  }
  return names;
}

RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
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
  EXPECT_EQ(chunk_names(*a), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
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
  short_buffer.pixels.pop_back();
  EXPECT_FALSE(encode_png(short_buffer));
}

TEST(Png, OtherColourTypesComeOutAsRgbaOrAreReportedAsSuch) {
  // 2x1 RGB: opaque after decoding.
  auto rgb = decode_png(write_png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(rgb) << rgb.error();
  EXPECT_TRUE(rgb->is_rgba8());
  EXPECT_EQ(rgb->pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

  // Palette with a transparent first entry.
  auto pal = decode_png(write_png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0}));
  ASSERT_TRUE(pal) << pal.error();
  EXPECT_TRUE(pal->is_rgba8());
  EXPECT_EQ(pal->pixels, (std::vector<std::uint8_t>{10, 20, 30, 0, 40, 50, 60, 255}));

  // 8-bit gray gains alpha but stays gray: not RGBA.
  auto gray = decode_png(write_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}));
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->channels, 2);
  EXPECT_FALSE(decode_png_rgba8(write_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9})));

  // 16-bit RGBA stays 16-bit: not RGBA8.
  auto deep = decode_png(write_png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0, 1, 0, 2, 0, 3, 0, 4}));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->bit_depth, 16);
  EXPECT_FALSE(deep->is_rgba8());
}

TEST(Png, BrokenInputAndOversizedImagesAreErrors) {
  auto good = *encode_png(gradient(8, 8));
  EXPECT_FALSE(decode_png(std::vector<std::uint8_t>{}));
  EXPECT_FALSE(decode_png(std::vector<std::uint8_t>(good.begin(), good.begin() + 8)));
  EXPECT_FALSE(decode_png(std::vector<std::uint8_t>(good.begin(), good.end() - 20)));
  std::vector<std::uint8_t> not_png = good;
  not_png[1] = 'X';
  EXPECT_EQ(decode_png(not_png).error(), "not a PNG file");
  // 8x8 RGBA needs 256 bytes of pixels.
  EXPECT_EQ(decode_png(good, 255).error(), "decoded image is larger than the limit");
  EXPECT_TRUE(decode_png(good, 256));
}

}  // namespace
}  // namespace corvane
