// The colours and strokes of the layout canvas, chosen by what a square shows:
// this computer, another one, the selected one, connected or not.
//
// Colours are sRGB with straight (not premultiplied) alpha.
#pragma once

#include <cstdint>
#include <string_view>

#include "corvane/core/screens_json.hpp"

namespace corvane::settings {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;

  // The bytes with red, green and blue multiplied by alpha, as a blending
  // painter stores them.
  Rgba premultiplied() const;
};

inline constexpr Rgba EMPTY_CELL_FILL{0xF5, 0xF7, 0xFB};
inline constexpr Rgba EMPTY_CELL_BORDER{0xE2, 0xE8, 0xF0};
inline constexpr float EMPTY_CELL_BORDER_WIDTH = 1;
inline constexpr Rgba CANVAS_LINE_COLOUR{0x63, 0x66, 0xF1, 128};
inline constexpr Rgba SQUARE_NAME_COLOUR{0x0F, 0x17, 0x2A};
inline constexpr float SQUARE_NAME_SIZE = 13;
inline constexpr Rgba PLACEHOLDER_COLOUR{0x64, 0x74, 0x8B};
inline constexpr float PLACEHOLDER_SIZE = 10.5f;

struct SquareStyle {
  Rgba fill;
  Rgba border;
  float border_width = 1;
  bool operator==(const SquareStyle&) const = default;
};

// Fill by whose square it is; the border of the selected computer takes
// precedence over that of this computer.
SquareStyle square_style(bool selected, bool own);

// Green for this computer whatever the status says, and for a computer whose
// status entry says it is connected; grey otherwise.
Rgba dot_colour(bool own, const MachineScreens* status);

struct MonitorColours {
  Rgba fill;
  Rgba number;
  bool operator==(const MonitorColours&) const = default;
};

// The monitor miniature's colours on this computer's square, or on another's.
MonitorColours monitor_colours(bool own);

// The status map's entry for `name`, or null.
const MachineScreens* status_entry(const ScreensState& status, std::string_view name);

}  // namespace corvane::settings
