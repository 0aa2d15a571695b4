// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace corvane {

enum class FileAccess { Normal, OwnerOnly };

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and
// renames it over `path`. On failure the temporary file is removed and `path`
// is untouched. OwnerOnly makes the file readable and writable by its owner only
// (mode 0600; on Windows a protected ACL for the current user and LocalSystem, set when
// the file is created).
std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess access);

}  // namespace corvane
