// The user's desktop folder, where the diagnostics report goes.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace corvane::settings {

// The desktop folder when it is known and exists as a folder. Windows: the Desktop
// known folder. Linux: what `xdg-user-dir DESKTOP` names (from an absolute PATH
// folder), else ~/Desktop.
std::optional<std::filesystem::path> desktop_folder();

// The Linux rule over given facts: the folder `xdg-user-dir DESKTOP` printed (its
// output; a missing, relative or non-folder answer, or the home folder itself, which
// it names when no desktop folder is set, does not count), else home/Desktop; each
// only when it is an existing folder.
std::optional<std::filesystem::path> xdg_desktop_folder(const std::optional<std::string_view>& xdg_user_dir_output,
                                                        const std::optional<std::filesystem::path>& home);

}  // namespace corvane::settings
