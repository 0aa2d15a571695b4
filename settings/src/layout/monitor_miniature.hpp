// A computer's monitors drawn small: the arrangement its own display settings
// give them (its virtual-desktop coordinates), scaled to fit a rectangle with the
// aspect ratio kept and centred in it, each monitor numbered from 1 in list
// order, the primary one marked by a bar on its bottom edge.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "corvane/proto/types.hpp"
#include "layout/canvas_geometry.hpp"

namespace corvane::settings {

inline constexpr float MONITOR_INSET = 1.5f;
inline constexpr float MONITOR_CORNER_RADIUS = 3;
inline constexpr float PRIMARY_BAR_HEIGHT = 2.5f;
inline constexpr float PRIMARY_BAR_CORNER_RADIUS = 1;
// Opacity of the primary bar, drawn in the number colour.
inline constexpr std::uint8_t PRIMARY_BAR_ALPHA = 179;

struct MonitorTile {
  RectF rect;                        // filled, corner radius 3, no border; may be empty when tiny
  int number = 0;                    // 1-based position in the list
  std::optional<float> number_size;  // font size of the number, none when it does not fit
  std::optional<RectF> primary_bar;  // corner radius 1, for the primary monitor when wide enough
};

// One tile per monitor, in list order; none for an empty list. Each monitor's
// place comes from the union box of all bounds (a span under 2 counts as 1),
// scaled by the smaller of the two ratios to `target`, then inset by 1.5. A
// number is shown on tiles at least 14 by 14, at 0.45 of the tile's height within
// 9..14 points; the primary bar on tiles at least 18 wide: min(width / 4, 14) by
// 2.5, centred on the tile's bottom edge.
std::vector<MonitorTile> monitor_miniature(std::span<const Monitor> monitors, const RectF& target);

}  // namespace corvane::settings
