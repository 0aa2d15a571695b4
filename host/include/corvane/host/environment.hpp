// Environment variables, read in one place for both programs: as UTF-8 text, or as a
// path in the system's own form.
//
// The halves of the two systems: posix_environment.cpp (getenv) and
// win32_environment.cpp (_wgetenv, UTF-16).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// The variable's value as UTF-8; nothing when it is unset or not valid Unicode (bytes
// that are not UTF-8; on Windows an unpaired surrogate). `name` is ASCII.
std::optional<std::string> environment_text(const char* name);

// The variable's value as a path, as the system holds it (the bytes unchanged; on
// Windows its UTF-16); nothing when it is unset. An empty value is an empty path.
std::optional<std::filesystem::path> environment_path(const char* name);

}  // namespace corvane
