// PNG encoding and decoding for both programs (clipboard images, the settings
// program's logo). One encoder with one setting everywhere: the same pixels always
// give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// 8-bit RGBA pixels, rows top to bottom, 4 bytes a pixel, no padding between rows.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

// What a PNG decodes to after expanding palettes and gray levels below 8 bits to 8
// bits a sample and adding an alpha channel where the image has none.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;   // 4 for RGBA, 2 for gray with alpha
  std::uint8_t bit_depth = 0;  // 8 or 16
  std::vector<std::uint8_t> pixels;  // row length * height bytes

  bool is_rgba8() const { return channels == 4 && bit_depth == 8; }
};

inline constexpr std::size_t PNG_DECODE_LIMIT = 64u << 20;  // bytes of decoded pixels

// Encodes as one 8-bit RGBA image (colour type 6, not interlaced, IHDR, IDAT and
// IEND only). Fails when a side is 0 or the buffer is not width * height * 4 bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image);

// Decodes the first image of a PNG file; fails on a bad signature, broken data or
// decoded pixels above `limit` bytes.
std::expected<DecodedPng, std::string> decode_png(std::span<const std::uint8_t> png,
                                                  std::size_t limit = PNG_DECODE_LIMIT);

// decode_png, accepting only a result of 8-bit RGBA pixels.
std::expected<RgbaImage, std::string> decode_png_rgba8(std::span<const std::uint8_t> png,
                                                       std::size_t limit = PNG_DECODE_LIMIT);

}  // namespace corvane
