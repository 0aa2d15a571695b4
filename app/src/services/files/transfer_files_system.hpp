// The steps of transfer_files.cpp that each system takes its own way. They, and the
// members of SourceFile and PartialFile, are defined in
// posix_transfer_files.cpp and win32_transfer_files.cpp; CMake builds the system's one.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::transfer_system {

// The file name of `path` as text to check (UTF-8 on Windows; the bytes unchanged on
// Linux, so that a name that is not UTF-8 is never taken for a partial file).
std::string file_name_text(const std::filesystem::path& path);

// Removes `path` when it is a partial file that no transfer holds: Linux, a regular
// file that nobody has locked; Windows, a hidden regular file that nobody has open.
bool remove_if_unused(const std::filesystem::path& path);

// Moves `from` to `to` unless an entry of that name exists there; the system's error.
std::error_code move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a move failed because its destination exists.
bool is_taken_error(const std::error_code& ec);

}  // namespace corvane::transfer_system
