// Where the settings program finds the files it shares with `corvane`.
//
// Windows: the machine-wide layout of the service when %ProgramData%\Corvane exists
// (C:\ProgramData when the variable is unset) and no configuration path is given:
//   Corvane\corvane.toml, Corvane\identity, Corvane\logs\corvane.log, Corvane\fingerprint.txt
// otherwise the per-user layout:
//   the given path or RoamingAppData\Corvane\config\corvane.toml,
//   LocalAppData\Corvane\data\identity, LocalAppData\Corvane\data\corvane.log
// Linux: the per-user layout only, where `corvane` writes:
//   the given path or $XDG_CONFIG_HOME/corvane/corvane.toml (~/.config),
//   $XDG_DATA_HOME/corvane/identity, corvane.log and corvane.pid (~/.local/share)
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "paths/paths.hpp"

namespace corvane::settings {

// The paths for this computer. Error "no home directory" when the per-user folders
// cannot be found; the program cannot go on without them. Creates nothing.
std::expected<Paths, std::string> resolve_paths(const std::optional<std::filesystem::path>& config_override);

// The machine-wide layout in `product_folder`.
Paths machine_wide_paths(const std::filesystem::path& product_folder);

// The per-user layout over the per-user configuration and data folders.
Paths per_user_paths(const std::optional<std::filesystem::path>& config_override,
                     const std::filesystem::path& config_folder, const std::filesystem::path& data_folder);

// screens.json beside the identity folder; nothing when that folder has no parent.
std::optional<std::filesystem::path> status_file_path(const Paths& paths);

// corvane.pid, the mark that `corvane` runs, beside the identity folder; nothing when
// that folder has no parent.
std::optional<std::filesystem::path> run_mark_path(const Paths& paths);

}  // namespace corvane::settings
