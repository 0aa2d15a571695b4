/*
 * Maps a square's state (own, selected, connected) to colours and strokes. status_entry looks up
 * the entry that dot_colour takes, and its null result for an unknown name is accepted there.
 */
#include "layout/canvas_style.hpp"

#include <cmath>
#include <string>

namespace corvane::settings {

namespace {
constexpr Rgba ACCENT{0x63, 0x66, 0xF1};
constexpr Rgba SELECTED_BORDER{0xF5, 0x9E, 0x0B};
constexpr Rgba OWN_FILL{0xEE, 0xF2, 0xFF};
constexpr Rgba WHITE{0xFF, 0xFF, 0xFF};
constexpr Rgba CONNECTED_DOT{0x15, 0x80, 0x3D};
constexpr Rgba OTHER_DOT{0x64, 0x74, 0x8B, 153};
constexpr Rgba DARK{0x0F, 0x17, 0x2A};
constexpr Rgba LIGHT_NUMBER{0xE1, 0xE1, 0xE1};
}  // namespace

Rgba Rgba::premultiplied() const {
  auto times_alpha = [this](std::uint8_t c) {
    // Rounded to nearest: 0x63 (99) at alpha 128 is 49.7 and becomes 50.
    return static_cast<std::uint8_t>(std::lround(c * static_cast<double>(a) / 255.0));
  };
  return {times_alpha(r), times_alpha(g), times_alpha(b), a};
}

SquareStyle square_style(bool selected, bool own) {
  SquareStyle style{own ? OWN_FILL : WHITE, own ? ACCENT : EMPTY_CELL_BORDER, 1};
  // Applied last, so selecting this computer changes its border but leaves its own fill.
  if (selected) {
    style.border = SELECTED_BORDER;
    style.border_width = 2.5f;
  }
  return style;
}

Rgba dot_colour(bool own, const MachineScreens* status) {
  return own || (status && status->connected) ? CONNECTED_DOT : OTHER_DOT;
}

MonitorColours monitor_colours(bool own) {
  return own ? MonitorColours{ACCENT, WHITE} : MonitorColours{DARK, LIGHT_NUMBER};
}

const MachineScreens* status_entry(const ScreensState& status, std::string_view name) {
  auto it = status.machines.find(std::string(name));
  // The pointer refers into `status`, so it must not outlive that map entry.
  return it == status.machines.end() ? nullptr : &it->second;
}

}  // namespace corvane::settings
