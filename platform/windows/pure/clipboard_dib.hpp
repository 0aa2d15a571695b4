// Bitmaps of the Windows clipboard (CF_DIB, CF_DIBV5) and 8-bit RGBA pixels.
// A packed DIB is a BITMAPINFOHEADER (40 bytes), V4 (108) or V5 (124) header,
// the colour masks when a 40-byte header asks for BI_BITFIELDS, the colour
// table, then the rows, each padded to a multiple of 4 bytes: bottom-up when
// the height is positive, top-down when it is negative. Plain functions
// without <windows.h>, built and tested on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "corvane/core/png.hpp"

namespace corvane::win {

inline constexpr std::uint32_t DIB_RGB = 0;              // BI_RGB
inline constexpr std::uint32_t DIB_BITFIELDS = 3;        // BI_BITFIELDS
inline constexpr std::uint32_t DIB_ALPHABITFIELDS = 6;   // BI_ALPHABITFIELDS
inline constexpr std::uint32_t DIBV5_HEADER_SIZE = 124;  // sizeof(BITMAPV5HEADER)

// Pixels of a packed DIB, rows from the top. 1, 4 and 8 bits a pixel go
// through the colour table; 16 bits are 5-5-5 unless masks say otherwise; 24
// bits are BGR; 32 bits are BGR and alpha (the fourth byte, or the alpha mask)
// unless masks say otherwise. Images without alpha are opaque, and so is a
// 32-bit image whose alpha is zero everywhere (programs that ignore alpha
// leave it so). Errors for compressed or truncated data and for images above
// `limit` bytes of RGBA pixels.
std::expected<RgbaImage, std::string> dib_to_rgba(std::span<const std::uint8_t> dib,
                                                  std::size_t limit = PNG_DECODE_LIMIT);

// A CF_DIBV5 of `image` (sides above 0, width * height * 4 bytes): a V5
// header with 32 bits a pixel, BI_BITFIELDS masks R 0x00FF0000, G 0x0000FF00,
// B 0x000000FF, A 0xFF000000, the sRGB colour space, then the rows bottom-up
// as BGRA with straight alpha.
std::vector<std::uint8_t> rgba_to_dibv5(const RgbaImage& image);

}  // namespace corvane::win
