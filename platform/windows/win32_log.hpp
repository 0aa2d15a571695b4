// Log targets of the Win32 backend.
#pragma once

#include "corvane/core/log.hpp"

namespace corvane::win {

inline constexpr const char* LOG_TARGET = "corvane_platform::windows";
inline constexpr const char* LOG_TARGET_DESKTOP = "corvane_platform::windows::desktop";

}  // namespace corvane::win
