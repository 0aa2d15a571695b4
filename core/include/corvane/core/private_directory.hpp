// Fresh folders that only the current user can open.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvane {

// Creates a new folder "{prefix}{random}" inside `parent` that only the current user
// (and, on Windows, LocalSystem) can open: mode 0700, or a protected owner-only ACL
// that files created inside inherit. An existing folder is never reused.
std::expected<std::filesystem::path, std::error_code> create_private_directory(const std::filesystem::path& parent,
                                                                               std::string_view prefix);

}  // namespace corvane
