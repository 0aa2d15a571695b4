// The desktop's openers on Windows: rundll32's FileProtocolHandler for an address and
// explorer for a path, each from the system's own folder.
#include "corvane/core/path_text.hpp"
#include "paths/open_shell_system.hpp"
#include "paths/win32_folders.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

std::optional<ShellCommand> browser_command(std::string_view url) {
  auto folder = system_folder();
  if (!folder) return std::nullopt;
  return ShellCommand{*folder / L"rundll32.exe", {"url.dll,FileProtocolHandler", std::string(url)}};
}

std::optional<ShellCommand> desktop_open_command(const fs::path& absolute) {
  auto windows = windows_folder();
  if (!windows) return std::nullopt;
  return ShellCommand{*windows / L"explorer.exe", {display_path(absolute)}};
}

}  // namespace corvane::settings
