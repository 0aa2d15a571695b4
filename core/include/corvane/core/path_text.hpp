// Paths as UTF-8 text and back, the same way in both programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// The path as UTF-8 text for messages (ill-formed parts become U+FFFD).
std::string display_path(const std::filesystem::path& path);

// A path from UTF-8 text (command-line values, configuration strings). On Windows the
// text becomes the native wide path (ill-formed parts become U+FFFD); elsewhere the
// bytes are taken unchanged.
std::filesystem::path path_from_utf8(std::string_view text);

#ifdef _WIN32
// UTF-16 text as UTF-8 (unpaired surrogates become U+FFFD).
std::string utf8_from_wide(std::wstring_view text);
#endif

}  // namespace corvane
