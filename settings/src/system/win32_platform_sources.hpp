// What win32_platform_sources.cpp reads the Windows version with, for the Windows
// check program too. Windows only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::settings {

// The value `name` under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion, read with
// `reg query`; nothing when reg cannot be started or does not show the value.
std::optional<std::string> read_registry_string(std::string_view name);

}  // namespace corvane::settings
