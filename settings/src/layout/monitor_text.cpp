/*
 * Builds the monitor texts in layers: monitor_lines formats, monitor_tooltip joins, and
 * square_tooltip chooses between that and the fixed text.
 */
#include "layout/monitor_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace corvane::settings {

std::vector<std::string> monitor_lines(std::span<const Monitor> monitors) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& b = monitors[i].bounds;
    // Counted from 1 in list order, as monitor_miniature numbers its tiles, so a line and its tile
    // match.
    lines.push_back(fmt::format("Monitor {}: {}x{} at ({}, {}){}", i + 1, b.w, b.h, b.x, b.y,
                                monitors[i].primary ? ", primary" : ""));
  }
  return lines;
}

std::string monitor_tooltip(std::span<const Monitor> monitors) {
  return fmt::format("{}", fmt::join(monitor_lines(monitors), "\n"));
}

std::string square_tooltip(const MachineScreens* status) {
  if (!status || status->monitors.empty()) return std::string(NO_MONITORS_TOOLTIP);
  return monitor_tooltip(status->monitors);
}

}  // namespace corvane::settings
