// Handing a web address, or a file or folder, to the desktop without a window. The
// request is not waited for and its failures are silent: the caller never learns
// whether the desktop took it.
//
// Windows: %SystemRoot%\System32\rundll32.exe url.dll,FileProtocolHandler ADDRESS,
// and %SystemRoot%\explorer.exe PATH. Linux: xdg-open from an absolute PATH folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings {

// A program by full path and its arguments.
struct ShellCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// Opens an https address in the default browser; any other address is not opened.
void open_url(std::string_view url);

// Opens a file in its program, or a folder in a file window (made absolute first, so
// it cannot be taken for an option).
void open_path(const std::filesystem::path& path);

// Opens the folder that holds `path`; nothing when it has no parent.
void open_containing_folder(const std::filesystem::path& path);

// True for an address that starts with "https://" (scheme in any letter case).
bool is_https_url(std::string_view url);

// What open_url and open_path start; nothing when they start nothing.
std::optional<ShellCommand> url_command(std::string_view url);
std::optional<ShellCommand> path_command(const std::filesystem::path& path);

}  // namespace corvane::settings
