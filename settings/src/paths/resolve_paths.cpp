/*
 * Chooses between two file layouts and fills a `Paths` from the choice. A given configuration path
 * rules out the machine-wide layout; without one, that layout wins when its folder exists, and the
 * per-user folders are the fallback. The two builders only join names. The status and run-mark
 * paths are derived from the identity folder, so they follow the chosen layout.
 */
#include "paths/resolve_paths.hpp"

#include "corvane/host/data_names.hpp"
#include "corvane/host/paths.hpp"  // the main program's folders
#include "paths/resolve_paths_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

Paths machine_wide_paths(const fs::path& product_folder) {
  Paths p;
  p.config_file = product_folder / data_names::CONFIG_FILE;
  p.identity_dir = product_folder / data_names::IDENTITY_FOLDER;
  p.main_log_file = product_folder / data_names::LOGS_FOLDER / data_names::MAIN_LOG_FILE;
  p.fingerprint_file = product_folder / data_names::FINGERPRINT_FILE;
  p.machine_wide = true;
  return p;
}

Paths per_user_paths(const std::optional<fs::path>& config_override, const fs::path& config_folder,
                     const fs::path& data_folder) {
  Paths p;
  // The override moves the configuration file alone; the identity and the log stay in the data
  // folder.
  p.config_file = config_override ? *config_override : config_folder / data_names::CONFIG_FILE;
  p.identity_dir = data_folder / data_names::IDENTITY_FOLDER;
  p.main_log_file = data_folder / data_names::MAIN_LOG_FILE;
  p.fingerprint_file = std::nullopt;
  p.machine_wide = false;
  return p;
}

std::expected<Paths, std::string> resolve_paths(const std::optional<fs::path>& config_override) {
  if (!config_override) {
    if (auto product = existing_machine_wide_folder()) return machine_wide_paths(*product);
  }
  // Both per-user folders are looked up, even when a configuration path is given.
  auto data = user_data_dir();
  auto config = user_config_dir();
  if (!data || !config) return std::unexpected(std::string("no home directory"));
  return per_user_paths(config_override, *config, *data);
}

std::optional<fs::path> status_file_path(const Paths& paths) {
  // A bare relative name has no parent, so there is no folder to put the file in.
  if (!paths.identity_dir.has_parent_path()) return std::nullopt;
  return paths.identity_dir.parent_path() / data_names::STATUS_FILE;
}

std::optional<fs::path> run_mark_path(const Paths& paths) {
  if (!paths.identity_dir.has_parent_path()) return std::nullopt;
  return paths.identity_dir.parent_path() / data_names::RUN_MARK_FILE;
}

}  // namespace corvane::settings
