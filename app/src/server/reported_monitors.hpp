// The limits on the monitors a client reports (Hello, ScreensChanged), so that one
// message cannot make the server loop log, store or write an unbounded list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "corvane/proto/types.hpp"

namespace corvane {

// Far more than any computer has; a video wall of 8 x 8 screens still fits.
inline constexpr std::size_t MAX_MONITORS_PER_MACHINE = 64;
// Device names are short ("DP-1", "\\.\DISPLAY12"); longer ones are cut.
inline constexpr std::size_t MAX_MONITOR_NAME_BYTES = 64;

// Keeps the first MAX_MONITORS_PER_MACHINE monitors and cuts every name to at most
// MAX_MONITOR_NAME_BYTES at a character boundary. Logs a WARN on "corvane::server"
// naming the client `name` when anything was cut.
void limit_reported_monitors(const std::string& name, std::vector<Monitor>& monitors);

}  // namespace corvane
