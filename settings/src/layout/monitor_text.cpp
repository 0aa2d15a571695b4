#include "layout/monitor_text.hpp"

#include <fmt/format.h>

namespace corvane::settings {

std::string monitor_tooltip(std::span<const Monitor> monitors) {
  std::string text;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& b = monitors[i].bounds;
    if (i > 0) text += '\n';
    text += fmt::format("Monitor {}: {}x{} at ({}, {}){}", i + 1, b.w, b.h, b.x, b.y,
                        monitors[i].primary ? ", primary" : "");
  }
  return text;
}

std::string square_tooltip(const MachineScreens* status) {
  if (!status || status->monitors.empty()) return std::string(NO_MONITORS_TOOLTIP);
  return monitor_tooltip(status->monitors);
}

}  // namespace corvane::settings
