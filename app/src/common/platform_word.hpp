// The operating-system word of this build, as Hello's `os` and the start-up line say it.
#pragma once

#include <string_view>

namespace corvane {

constexpr std::string_view platform_word() {
#ifdef _WIN32
  return "windows";
#else
  return "linux";
#endif
}

}  // namespace corvane
