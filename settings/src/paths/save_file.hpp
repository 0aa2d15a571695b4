// Writing a whole file that the settings program owns (corvane.toml,
// settings-app.toml).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvane::settings {

// Makes the folder of `path` when missing (a failure there shows in the write), then
// writes `text` to a temporary file beside it and renames it over `path` once it is
// complete on disk: a failed save leaves the old file whole. The system's error.
std::error_code save_file(const std::filesystem::path& path, std::string_view text);

}  // namespace corvane::settings
