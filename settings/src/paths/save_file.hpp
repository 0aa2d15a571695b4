// Writing a whole file that the settings program owns (corvane.toml,
// settings-app.toml).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvane::settings {

// The file a save of `path` writes: `path` itself, or, when it is a symbolic link, the
// file the link leads to (through further links; at most 40, else the system's "too
// many levels of symbolic links" error). A relative link is read from the link's
// folder. The file need not exist.
std::filesystem::path save_target(const std::filesystem::path& path, std::error_code& ec);

// Makes the folder of the file when missing (a failure there shows in the write), then
// writes `text` to a temporary file beside it and renames it over the file once it is
// complete on disk: a failed save leaves the old file whole. A symbolic link stays as
// it is and the file it leads to is replaced; the replaced file's permission bits are
// kept (0644 for a new file). The system's error.
std::error_code save_file(const std::filesystem::path& path, std::string_view text);

}  // namespace corvane::settings
