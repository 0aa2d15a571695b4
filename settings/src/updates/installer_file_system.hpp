// What installer_file.cpp asks of the system's half of installer_file.hpp
// (posix_installer_file.cpp, win32_installer_file.cpp), which also starts the installer.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "updates/installer_file.hpp"

namespace corvane::settings {

// Creates `path` as a new file, open for writing only: it fails when anything has the
// name (never following a link). Linux: mode 0700; Windows: shared with nobody.
std::expected<OwnedFile, std::error_code> create_installer_file(const std::filesystem::path& path);

// Writes all of `bytes`.
std::error_code write_installer_bytes(OwnedFile::Native file, std::string_view bytes);

// Puts what was written on disk and closes `file`, also when that fails.
std::error_code flush_and_close_installer(OwnedFile& file);

// Opens `path` for reading only (never through a link). On Windows nobody may write,
// rename or delete the file while the handle is open; starting it as a program still
// works.
std::expected<OwnedFile, std::error_code> open_installer_for_check(const std::filesystem::path& path);

// Reads what comes next into `buffer`: the number of bytes read, 0 at the end.
std::expected<std::size_t, std::error_code> read_installer_bytes(OwnedFile::Native file, std::span<char> buffer);

}  // namespace corvane::settings
