/*
 * Decides where data, configuration and downloads live: an explicit setting wins, then the forced
 * data folder is considered, then the system's per-user folders. The overloads without a forced
 * argument read the process-wide one, so it has to be set before they are called.
 */
#include "corvane/host/paths.hpp"

#include <atomic>

#include "corvane/host/data_names.hpp"
#include "system_folders.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> g_forced;
std::atomic<bool> g_forced_set{false};

}  // namespace

void set_forced_data_dir(fs::path dir) {
  // The first call wins and later ones are ignored. The flag only orders the writers; g_forced
  // itself is a plain object, so set it before other threads read it.
  if (g_forced_set.exchange(true)) return;
  g_forced = std::move(dir);
}

const std::optional<fs::path>& forced_data_dir() { return g_forced; }

Result<fs::path> resolve_data_dir(const std::optional<fs::path>& forced) {
  if (forced) return *forced;
  return user_data_dir();
}

Result<fs::path> resolve_data_dir() { return resolve_data_dir(forced_data_dir()); }

Result<fs::path> config_file_path(const std::optional<fs::path>& config, const std::optional<fs::path>& forced) {
  if (config) return *config;
  if (forced) return *forced / data_names::CONFIG_FILE;
  auto dir = user_config_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / data_names::CONFIG_FILE;
}

Result<fs::path> resolve_download_dir(const FilesConfig& files, const std::optional<fs::path>& forced) {
  if (files.download_dir) return path_from_utf8(*files.download_dir);
  return default_download_dir(forced);
}

Result<fs::path> resolve_download_dir(const FilesConfig& files) {
  return resolve_download_dir(files, forced_data_dir());
}

}  // namespace corvane
