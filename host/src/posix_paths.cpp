// The folders of paths.hpp on Linux: the XDG base folders, the home folder, /proc.
#include <unistd.h>

#include <pwd.h>

#include <vector>

#include "corvane/host/data_names.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/host/paths.hpp"
#include "system_folders.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

Error no_home() { return Error("no home directory"); }

// A variable's value as a path; empty and relative values count as unset.
std::optional<fs::path> env_dir(const char* name) {
  auto p = environment_path(name);
  if (!p || p->empty() || !p->is_absolute()) return std::nullopt;
  return p;
}

std::optional<fs::path> home_dir() {
  if (auto h = environment_path("HOME"); h && !h->empty()) return h;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      *found->pw_dir != '\0')
    return fs::path(found->pw_dir);
  return std::nullopt;
}

// An XDG base folder: the variable when set to an absolute path, else HOME/fallback.
std::optional<fs::path> xdg_dir(const char* var, const char* fallback) {
  if (auto p = env_dir(var)) return p;
  if (auto home = home_dir()) return *home / fallback;
  return std::nullopt;
}

}  // namespace

fs::path service_data_dir() { return fs::path("/var/lib/corvane"); }

Result<fs::path> user_config_dir() {
  auto base = xdg_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::unexpected(no_home());
  return *base / "corvane";
}

Result<fs::path> user_data_dir() {
  auto base = xdg_dir("XDG_DATA_HOME", ".local/share");
  if (!base) return std::unexpected(no_home());
  return *base / "corvane";
}

Result<fs::path> default_download_dir(const std::optional<fs::path>& forced) {
  // Linux has no machine-wide service: a forced data folder keeps the user's
  // Downloads folder and falls back to the forced folder itself.
  if (auto home = home_dir()) return *home / "Downloads" / "Corvane";
  if (forced) return *forced / "downloads" / "Corvane";
  auto data = user_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "downloads" / "Corvane";
}

std::optional<fs::path> console_log_copy_file() {
  if (forced_data_dir()) return std::nullopt;
  auto data = user_data_dir();
  if (!data) return std::nullopt;
  return *data / data_names::MAIN_LOG_FILE;
}

std::expected<fs::path, std::error_code> own_program_path() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec);
  return path;
}

}  // namespace corvane
