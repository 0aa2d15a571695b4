#include "system/desktop_folder.hpp"

#include <system_error>

#include "corvane/core/path_text.hpp"
#include "corvane/proto/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include "corvane/host/environment.hpp"
#include "process/run_process.hpp"
#endif

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::optional<fs::path> xdg_desktop_folder(const std::optional<std::string_view>& xdg_user_dir_output,
                                           const std::optional<fs::path>& home) {
  if (xdg_user_dir_output) {
    const fs::path named = path_from_utf8(utf8::trim_end_white_space(*xdg_user_dir_output));
    if (named.is_absolute() && is_folder(named) && !(home && same_folder(named, *home))) return named;
  }
  if (home && home->is_absolute() && is_folder(*home / "Desktop")) return *home / "Desktop";
  return std::nullopt;
}

std::optional<fs::path> desktop_folder() {
#ifdef _WIN32
  PWSTR raw = nullptr;
  std::optional<fs::path> out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &raw)) && raw != nullptr) out = fs::path(raw);
  CoTaskMemFree(raw);
  if (out && !is_folder(*out)) out.reset();
  return out;
#else
  std::optional<std::string> output;
  if (auto program = find_program("xdg-user-dir")) {
    if (auto run = run_process(*program, {"DESKTOP"}); run && run->exit_code == 0) output = std::move(run->out);
  }
  std::optional<fs::path> home;
  if (auto h = environment_text("HOME"); h && !h->empty()) home = fs::path(*h);
  return xdg_desktop_folder(output, home);
#endif
}

}  // namespace corvane::settings
