// The desktop folder on Windows: the Desktop known folder.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "system/desktop_folder.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

std::optional<fs::path> desktop_folder() {
  PWSTR raw = nullptr;
  std::optional<fs::path> out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &raw)) && raw != nullptr) out = fs::path(raw);
  CoTaskMemFree(raw);
  std::error_code ec;
  if (out && !fs::is_directory(*out, ec)) out.reset();
  return out;
}

}  // namespace corvane::settings
