/*
 * Scales a computer's monitors into a target rectangle in two passes. The first finds the box
 * around all of them, which fixes one scale and origin; the second maps each monitor through these
 * and decides whether its number and bar fit.
 */
#include "layout/monitor_miniature.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::settings {

std::vector<MonitorTile> monitor_miniature(std::span<const Monitor> monitors, const RectF& target) {
  std::vector<MonitorTile> tiles;
  if (monitors.empty()) return tiles;

  // 64-bit, so that no reported rectangle can overflow the union box.
  std::int64_t left = monitors[0].bounds.x, top = monitors[0].bounds.y;
  // Seeded from the first monitor, not from zero, so an arrangement away from the origin is not
  // stretched to include it.
  std::int64_t right = left + monitors[0].bounds.w, bottom = top + monitors[0].bounds.h;
  for (const auto& m : monitors) {
    left = std::min<std::int64_t>(left, m.bounds.x);
    top = std::min<std::int64_t>(top, m.bounds.y);
    right = std::max<std::int64_t>(right, std::int64_t{m.bounds.x} + m.bounds.w);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{m.bounds.y} + m.bounds.h);
  }
  // Also keeps the divisions below from dividing by zero when the box has no width or height.
  const double span_w = right - left < 2 ? 1.0 : static_cast<double>(right - left);
  const double span_h = bottom - top < 2 ? 1.0 : static_cast<double>(bottom - top);
  // Two 1920x1080 monitors side by side in a 96 by 60 target: min(96 / 3840, 60 / 1080) = 0.025,
  // so each is 48 by 27, or 45 by 24 after the inset, with a number size of 10.8.
  const double scale = std::min(target.w / span_w, target.h / span_h);
  const PointF middle = target.center();
  const double origin_x = middle.x - span_w * scale / 2;
  const double origin_y = middle.y - span_h * scale / 2;

  int number = 0;
  for (const auto& m : monitors) {
    MonitorTile tile;
    tile.number = ++number;
    const RectF full{static_cast<float>(origin_x + static_cast<double>(m.bounds.x - left) * scale),
                     static_cast<float>(origin_y + static_cast<double>(m.bounds.y - top) * scale),
                     static_cast<float>(m.bounds.w * scale), static_cast<float>(m.bounds.h * scale)};
    tile.rect = full.inset(MONITOR_INSET);
    // The inset can leave a tiny tile with a negative size; these minimums then withhold its
    // number and bar.
    if (tile.rect.w >= 14 && tile.rect.h >= 14) tile.number_size = std::clamp(0.45f * tile.rect.h, 9.0f, 14.0f);
    if (m.primary && tile.rect.w >= 18) {
      const float bar_w = std::min(tile.rect.w / 4, 14.0f);
      tile.primary_bar = RectF{tile.rect.center().x - bar_w / 2, tile.rect.bottom() - PRIMARY_BAR_HEIGHT / 2, bar_w,
                               PRIMARY_BAR_HEIGHT};
    }
    tiles.push_back(tile);
  }
  return tiles;
}

}  // namespace corvane::settings
