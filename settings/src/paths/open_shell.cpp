/*
 * Checks a request, asks the system's half for a command and starts it. An address must pass the
 * https check and a path must be made absolute first. An empty optional at either step ends the
 * request, and the result of the start is discarded.
 */
#include "paths/open_shell.hpp"

#include <system_error>

#include "paths/open_shell_system.hpp"
#include "process/run_process.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

bool is_https_url(std::string_view url) {
  constexpr std::string_view SCHEME = "https://";
  if (url.size() < SCHEME.size()) return false;
  for (std::size_t i = 0; i < SCHEME.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != SCHEME[i]) return false;
  }
  return true;
}

std::optional<ShellCommand> url_command(std::string_view url) {
  if (!is_https_url(url)) return std::nullopt;
  return browser_command(url);
}

std::optional<ShellCommand> path_command(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // The empty path is tested by itself, since absolute() need not report an error for it.
  if (ec || path.empty()) return std::nullopt;
  return desktop_open_command(absolute);
}

void open_url(std::string_view url) {
  if (auto command = url_command(url)) (void)start_process(command->program, command->args);
}

void open_path(const fs::path& path) {
  if (auto command = path_command(path)) (void)start_process(command->program, command->args);
}

void open_containing_folder(const fs::path& path) {
  if (path.has_parent_path()) open_path(path.parent_path());
}

}  // namespace corvane::settings
