/*
 * Chooses the Linux desktop folder from facts passed in, touching the file system only to test
 * folders. The tests use error codes, so a missing or unreadable path counts as a plain no instead
 * of throwing.
 */
#include "system/desktop_folder.hpp"

#include <system_error>

#include "corvane/core/path_text.hpp"
#include "corvane/proto/utf8.hpp"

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
    // The tool's output ends with a line break, which would otherwise become part of the path.
    const fs::path named = path_from_utf8(utf8::trim_end_white_space(*xdg_user_dir_output));
    if (named.is_absolute() && is_folder(named) && !(home && same_folder(named, *home))) return named;
  }
  if (home && home->is_absolute() && is_folder(*home / "Desktop")) return *home / "Desktop";
  return std::nullopt;
}

}  // namespace corvane::settings
