// What resolve_paths.cpp asks of the system's half of resolve_paths.hpp
// (posix_resolve_paths.cpp, win32_resolve_paths.cpp).
#pragma once

#include <filesystem>
#include <optional>

namespace corvane::settings {

// The folder of the service's machine-wide layout when this system has one and it
// exists (Windows: %ProgramData%\Corvane); nothing elsewhere.
std::optional<std::filesystem::path> existing_machine_wide_folder();

}  // namespace corvane::settings
