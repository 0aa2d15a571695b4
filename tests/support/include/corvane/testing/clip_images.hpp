// Images for the clipboard tests that go through xclip and other programs: opaque
// noise pixels, their PNG as the bytes a clipboard carries, and the pixels a pasted
// PNG decodes to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/core/png.hpp"

namespace corvane::testing {

// w x h opaque pixels of noise from `seed` (the same seed, the same pixels).
RgbaImage noise_image(std::uint32_t w, std::uint32_t h, unsigned seed);

// `img` encoded by the program's PNG encoder; throws std::runtime_error when it cannot be.
std::string png_text(const RgbaImage& img);

// The 8-bit RGBA pixels `png` decodes to; nothing for no data or data that does not decode.
std::optional<RgbaImage> png_pixels(const std::optional<std::string>& png);

}  // namespace corvane::testing
