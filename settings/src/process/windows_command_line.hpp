// The command line CreateProcessW is given on Windows.
#pragma once

#include <string>
#include <vector>

namespace corvane::settings {

// The program's path in double quotes (a path cannot hold one), then each argument,
// separated by spaces, quoted when it is empty or holds a space, tab, line feed,
// vertical tab or double quote, so that the C runtime's rules (CommandLineToArgvW)
// give every argument back unchanged: inside quotes a double quote is escaped with a
// backslash, and backslashes before a double quote or the closing quote are doubled.
std::wstring windows_command_line(const std::vector<std::wstring>& args);

}  // namespace corvane::settings
