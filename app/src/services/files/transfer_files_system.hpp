// The steps of transfer_files.cpp and partial_records.cpp that each system takes its
// own way. They, and the members of SourceFile and PartialFile, are defined in
// posix_transfer_files.cpp and win32_transfer_files.cpp; CMake builds the system's one.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "services/files/transfer_files.hpp"

namespace corvane::transfer_system {

// A path as text that path_from_utf8 turns back into the same path (the bytes
// unchanged on Linux, UTF-8 on Windows).
std::string path_text(const std::filesystem::path& path);

// What became of a partial file that an earlier run left.
enum class Leftover {
  Removed,  // it was there, unused, and is gone now
  Missing,  // nothing of that name is there
  Other,    // something else has the name now (another file, a folder, a link): kept
  InUse,    // a running transfer holds it: kept
  Unknown,  // it could not be looked at (no access, say): kept
};

// Removes the partial file `path` if it is still the file `identity` names and no
// process holds it as a partial file (Linux: a regular file nobody has locked;
// Windows: a regular file nobody has open without sharing its deletion).
Leftover remove_unused_partial(const std::filesystem::path& path, const FileIdentity& identity);

// Moves `from` to `to` unless an entry of that name exists there; the system's error.
std::error_code move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a move failed because its destination exists.
bool is_taken_error(const std::error_code& ec);

}  // namespace corvane::transfer_system
