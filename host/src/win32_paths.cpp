// The folders of paths.hpp on Windows: the known folders of the shell, %ProgramData%
// and %PUBLIC%, the module file name.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "corvane/core/file_io.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/host/paths.hpp"
#include "system_folders.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

Error no_home() { return Error("no home directory"); }

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::optional<fs::path> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &raw)) && raw != nullptr) out = fs::path(raw);
  // This runs after a failure too, which is fine because CoTaskMemFree accepts null; by now the
  // path has its own copy of the text.
  CoTaskMemFree(raw);
  return out;
}

}  // namespace

fs::path service_data_dir() {
  return environment_path("ProgramData").value_or(fs::path(L"C:\\ProgramData")) / L"Corvane";
}

Result<fs::path> user_config_dir() {
  // Both known folders must be known, as for the data folder.
  auto roaming = known_folder(FOLDERID_RoamingAppData);
  auto local = known_folder(FOLDERID_LocalAppData);
  if (!roaming || !local) return std::unexpected(no_home());
  return *roaming / L"Corvane" / L"config";
}

Result<fs::path> user_data_dir() {
  auto roaming = known_folder(FOLDERID_RoamingAppData);
  auto local = known_folder(FOLDERID_LocalAppData);
  // Only the local folder is used, yet a missing roaming folder fails as well, so the
  // configuration and data folders are found or refused together.
  if (!roaming || !local) return std::unexpected(no_home());
  return *local / L"Corvane" / L"data";
}

Result<fs::path> default_download_dir(const std::optional<fs::path>& forced) {
  // Only the presence of a forced folder counts here: its own path is not used, and downloads go
  // to the public folder instead of the user's.
  if (forced) return environment_path("PUBLIC").value_or(fs::path(L"C:\\Users\\Public")) / L"Downloads" / L"Corvane";
  // The profile folder is only a condition and the path comes from Downloads; if either is
  // unknown, the data folder serves instead.
  if (known_folder(FOLDERID_Profile) && known_folder(FOLDERID_Downloads))
    return *known_folder(FOLDERID_Downloads) / L"Corvane";
  auto data = user_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / L"downloads" / L"Corvane";
}

std::optional<fs::path> console_log_copy_file() { return std::nullopt; }

std::expected<fs::path, std::error_code> own_program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  // The buffer doubles after each attempt that was too short: from 260 characters, the eighth
  // attempt has 33280.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(last_os_error());
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n means a
    // whole path. n leaves out the closing null, and resize drops the unused rest.
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(std::move(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::unexpected(std::error_code(ERROR_INSUFFICIENT_BUFFER, std::system_category()));
}

}  // namespace corvane
