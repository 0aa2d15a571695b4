// Loggers of the Win32 backend, one per target. When the program has not
// registered a logger for a target, the line goes to the default logger's
// sinks under the target's name.
#pragma once

#include <memory>

#include <spdlog/spdlog.h>

namespace corvane::win {

inline constexpr const char* LOG_TARGET = "corvane_platform::windows";
inline constexpr const char* LOG_TARGET_DESKTOP = "corvane_platform::windows::desktop";

inline std::shared_ptr<spdlog::logger> platform_logger(const char* target) {
  if (auto l = spdlog::get(target)) return l;
  auto base = spdlog::default_logger();
  auto l = std::make_shared<spdlog::logger>(target, base->sinks().begin(), base->sinks().end());
  l->set_level(base->level());
  return l;
}

}  // namespace corvane::win
