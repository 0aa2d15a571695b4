// The texts that describe a computer's monitors: the tooltip of its square on the
// layout canvas, the placeholder shown before it reported any, and the lines of
// the monitor card.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/screens_json.hpp"

namespace corvane::settings {

// Written in a square whose computer reported no monitors (two lines).
inline constexpr std::string_view NO_MONITORS_PLACEHOLDER = "monitors appear\nonce connected";
// The square's tooltip in that case.
inline constexpr std::string_view NO_MONITORS_TOOLTIP = "Monitors are shown once this computer has connected.";

// One line per monitor, "Monitor 1: 1920x1080 at (0, 0), primary" (", primary"
// only for the primary one).
std::vector<std::string> monitor_lines(std::span<const Monitor> monitors);

// The lines joined by line feeds, without a final one; empty for no monitors.
std::string monitor_tooltip(std::span<const Monitor> monitors);

// The tooltip of a computer's square, given its status entry (null when it has none).
std::string square_tooltip(const MachineScreens* status);

}  // namespace corvane::settings
