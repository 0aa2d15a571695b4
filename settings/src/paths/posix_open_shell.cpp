// The desktop's opener on Linux: xdg-open from an absolute PATH folder.
#include "paths/open_shell_system.hpp"
#include "process/run_process.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

std::optional<ShellCommand> browser_command(std::string_view url) {
  auto opener = find_program("xdg-open");
  if (!opener) return std::nullopt;
  return ShellCommand{*opener, {std::string(url)}};
}

std::optional<ShellCommand> desktop_open_command(const fs::path& absolute) {
  auto opener = find_program("xdg-open");
  if (!opener) return std::nullopt;
  return ShellCommand{*opener, {absolute.string()}};
}

}  // namespace corvane::settings
