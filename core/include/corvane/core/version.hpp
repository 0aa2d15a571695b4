#pragma once

#include <string_view>

namespace corvane {

// The version of both programs.
inline constexpr std::string_view APP_VERSION = "1.0.2602";

}  // namespace corvane
