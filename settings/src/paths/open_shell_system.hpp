// What open_shell.cpp asks of the system's half of open_shell.hpp (posix_open_shell.cpp,
// win32_open_shell.cpp): the desktop's own program for an address or a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "paths/open_shell.hpp"

namespace corvane::settings {

// The command that opens the https address `url` in the default browser; nothing when
// the program that does it cannot be found.
std::optional<ShellCommand> browser_command(std::string_view url);

// The command that opens the absolute path `absolute` in its program or a file window;
// nothing when the program that does it cannot be found.
std::optional<ShellCommand> desktop_open_command(const std::filesystem::path& absolute);

}  // namespace corvane::settings
