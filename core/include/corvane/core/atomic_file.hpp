// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace corvane {

// Normal: readable by everyone, writable by the owner (0644; on Windows the folder's
// rights). OwnerOnly: readable and writable by its owner only (mode 0600; on Windows a
// protected ACL for the current user and LocalSystem, set when the file is created).
// KeepExisting (write_file_atomically only): the permission bits of the file that is
// replaced, Normal's when there is none (on Windows the same as Normal).
enum class FileAccess { Normal, OwnerOnly, KeepExisting };

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and
// renames it over `path`. On failure the temporary file is removed and `path`
// is untouched.
std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess access);

// Creates `path` as a new file holding `bytes` (Normal or OwnerOnly). Fails with the
// system's "file exists" error when anything already has that name (a file, a folder,
// a symbolic link, which is not followed), so nothing planted there is written
// through. On a failure after the file was made it is removed again.
std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               FileAccess access);

}  // namespace corvane
