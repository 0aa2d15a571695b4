// The layout of one log line:
//   "2026-01-05T09:12:03.481220Z  INFO corvane::server: message\n"
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "corvane/host/log_filter.hpp"

namespace corvane {

// "TRACE", "DEBUG", " INFO", " WARN", "ERROR".
std::string_view level_label(LogLevel level);

// The whole line with its line feed. With `colour` the timestamp and the target with
// its colon are dimmed and the level is coloured (ANSI sequences).
std::string format_log_line(std::chrono::system_clock::time_point time, LogLevel level, std::string_view target,
                            std::string_view message, bool colour);

}  // namespace corvane
