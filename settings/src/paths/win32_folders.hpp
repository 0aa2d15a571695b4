// The Windows folders that helper programs are started from, asked of the system
// itself, never of the environment (which the user can change). Windows only.
#pragma once

#include <filesystem>
#include <optional>

namespace corvane::settings {

// The Windows folder (%SystemRoot%, for explorer.exe).
std::optional<std::filesystem::path> windows_folder();

// The system folder (%SystemRoot%\System32, for reg.exe and rundll32.exe).
std::optional<std::filesystem::path> system_folder();

}  // namespace corvane::settings
