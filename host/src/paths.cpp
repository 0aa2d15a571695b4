#include "corvane/host/paths.hpp"

#include <atomic>
#include <cstdlib>

#include "corvane/core/file_io.hpp"
#include "corvane/host/data_names.hpp"

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#include <vector>
#endif

namespace corvane {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> g_forced;
std::atomic<bool> g_forced_set{false};

Error no_home() { return Error("no home directory"); }

#ifdef _WIN32

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::optional<fs::path> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &raw)) && raw != nullptr) out = fs::path(raw);
  CoTaskMemFree(raw);
  return out;
}

std::optional<fs::path> env_path(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  if (v == nullptr) return std::nullopt;
  return fs::path(v);
}

#else

// A variable's value as a path; empty and relative values count as unset.
std::optional<fs::path> env_dir(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return fs::path(h);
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

#endif

}  // namespace

void set_forced_data_dir(fs::path dir) {
  if (g_forced_set.exchange(true)) return;
  g_forced = std::move(dir);
}

const std::optional<fs::path>& forced_data_dir() { return g_forced; }

fs::path service_data_dir() {
#ifdef _WIN32
  return env_path(L"ProgramData").value_or(fs::path(L"C:\\ProgramData")) / L"Corvane";
#else
  return fs::path("/var/lib/corvane");
#endif
}

Result<fs::path> user_config_dir() {
#ifdef _WIN32
  // Both known folders must be known, as for the data folder.
  auto roaming = known_folder(FOLDERID_RoamingAppData);
  auto local = known_folder(FOLDERID_LocalAppData);
  if (!roaming || !local) return std::unexpected(no_home());
  return *roaming / L"Corvane" / L"config";
#else
  auto base = xdg_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::unexpected(no_home());
  return *base / "corvane";
#endif
}

Result<fs::path> user_data_dir() {
#ifdef _WIN32
  auto roaming = known_folder(FOLDERID_RoamingAppData);
  auto local = known_folder(FOLDERID_LocalAppData);
  if (!roaming || !local) return std::unexpected(no_home());
  return *local / L"Corvane" / L"data";
#else
  auto base = xdg_dir("XDG_DATA_HOME", ".local/share");
  if (!base) return std::unexpected(no_home());
  return *base / "corvane";
#endif
}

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
#ifdef _WIN32
  if (forced) {
    return env_path(L"PUBLIC").value_or(fs::path(L"C:\\Users\\Public")) / L"Downloads" / L"Corvane";
  }
  if (known_folder(FOLDERID_Profile) && known_folder(FOLDERID_Downloads))
    return *known_folder(FOLDERID_Downloads) / L"Corvane";
  auto data = user_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / L"downloads" / L"Corvane";
#else
  // Linux has no machine-wide service: a forced data folder keeps the user's
  // Downloads folder and falls back to the forced folder itself.
  if (auto home = home_dir()) return *home / "Downloads" / "Corvane";
  if (forced) return *forced / "downloads" / "Corvane";
  auto data = user_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "downloads" / "Corvane";
#endif
}

Result<fs::path> resolve_download_dir(const FilesConfig& files) {
  return resolve_download_dir(files, forced_data_dir());
}

#ifdef _WIN32

std::expected<fs::path, std::error_code> own_program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(last_os_error());
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(std::move(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::unexpected(std::error_code(ERROR_INSUFFICIENT_BUFFER, std::system_category()));
}

#else

std::expected<fs::path, std::error_code> own_program_path() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec);
  return path;
}

#endif

}  // namespace corvane
