// The built-in logo (settings/resources/logo.png, 256 x 256 8-bit RGBA): the window
// icon and the navigation panel's logo.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "corvane/core/png.hpp"

namespace corvane::settings {

// The PNG file as linked into the program.
std::span<const std::uint8_t> logo_png();

// The logo's pixels (8-bit RGBA, rows top to bottom), or nothing when the PNG cannot
// be decoded within 64 MiB.
std::optional<RgbaImage> decode_logo();

}  // namespace corvane::settings
