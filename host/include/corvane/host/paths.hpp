// Where corvane keeps its files: the forced data folder, the per-user folders, the
// configuration file and the download folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"
#include "corvane/core/path_text.hpp"

namespace corvane {

// The process-wide forced data folder (`--data-dir`). Set once by the entry right after
// parsing the command line, before any path is resolved; a second call is ignored.
void set_forced_data_dir(std::filesystem::path dir);
const std::optional<std::filesystem::path>& forced_data_dir();

// The machine-wide folder of the Windows service: %ProgramData%\Corvane (default
// C:\ProgramData). Elsewhere /var/lib/corvane. Never fails.
std::filesystem::path service_data_dir();

// The per-user configuration folder (Windows: RoamingAppData\Corvane\config; Linux:
// $XDG_CONFIG_HOME/corvane or ~/.config/corvane). "no home directory" when unknown.
Result<std::filesystem::path> user_config_dir();
// The per-user data folder (Windows: LocalAppData\Corvane\data; Linux:
// $XDG_DATA_HOME/corvane or ~/.local/share/corvane). "no home directory" when unknown.
Result<std::filesystem::path> user_data_dir();

// The forced data folder (unchanged, not made absolute), else the per-user data folder.
Result<std::filesystem::path> resolve_data_dir(const std::optional<std::filesystem::path>& forced);
Result<std::filesystem::path> resolve_data_dir();

// The configuration file: `config` when given, else corvane.toml in the forced data
// folder, else corvane.toml in the per-user configuration folder.
Result<std::filesystem::path> config_file_path(const std::optional<std::filesystem::path>& config,
                                               const std::optional<std::filesystem::path>& forced);

// The folder for received files: `download_dir` when set; else (per-user layout) the
// Downloads folder's Corvane, falling back to downloads/Corvane in the data folder;
// with a forced data folder on Windows %PUBLIC%\Downloads\Corvane.
Result<std::filesystem::path> resolve_download_dir(const FilesConfig& files,
                                                   const std::optional<std::filesystem::path>& forced);
Result<std::filesystem::path> resolve_download_dir(const FilesConfig& files);

// The file that a role's log lines are also written to while they go to the console
// (no --log-file), so that the settings program finds them: on Linux corvane.log in
// the per-user data folder, where it reads them. Nothing with a forced data folder,
// without a home folder, or on Windows (the service gives its worker a log file).
std::optional<std::filesystem::path> console_log_copy_file();

// The full path of the running program file (GetModuleFileNameW; /proc/self/exe).
std::expected<std::filesystem::path, std::error_code> own_program_path();

}  // namespace corvane
