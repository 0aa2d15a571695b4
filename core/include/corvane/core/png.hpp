// PNG encoding and decoding for both programs (clipboard images, the settings
// program's logo). One encoder with one setting everywhere: the same pixels always
// give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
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

inline constexpr std::size_t PNG_DECODE_LIMIT = 64u << 20;  // bytes of decoded pixels

// Encodes as one 8-bit RGBA image (colour type 6, not interlaced, IHDR, IDAT and
// IEND only). Fails when a side is 0 or the buffer is not width * height * 4 bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image);

// The width and height a PNG file's header announces, read without decoding
// anything; nothing when the bytes do not start as a PNG file with its header.
struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<PngSize> png_announced_size(std::span<const std::uint8_t> png);

// Decodes the first image of a PNG file of any kind to 8-bit RGBA: palettes and
// gray levels below 8 bits are expanded, 16-bit samples cut to their high byte,
// gray turned into RGB, and images without alpha made opaque (transparency
// from a tRNS chunk becomes alpha). Fails on a bad signature, broken data or
// decoded pixels above `limit` bytes (checked before any pixel is decoded).
std::expected<RgbaImage, std::string> decode_png_rgba8(std::span<const std::uint8_t> png,
                                                       std::size_t limit = PNG_DECODE_LIMIT);

}  // namespace corvane
