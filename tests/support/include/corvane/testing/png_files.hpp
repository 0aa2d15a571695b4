// PNG files of any colour type, written with libpng as another program would.
#pragma once

#include <cstdint>
#include <vector>

#include <png.h>

namespace corvane::testing {

// `raw` holds the rows as libpng takes them for `colour` and `depth`, one
// after the other (raw.size() / h bytes a row).
std::vector<std::uint8_t> write_png(std::uint32_t w, std::uint32_t h, int colour, int depth,
                                    const std::vector<std::uint8_t>& raw, const std::vector<png_color>& palette = {},
                                    const std::vector<png_byte>& trns = {});

}  // namespace corvane::testing
