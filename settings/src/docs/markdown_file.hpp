// The file that "Open as Markdown" hands to the desktop: the guide shipped beside the
// program (docs/Corvane.md) when it is there, else the built-in text written out at
// that moment into a folder of the temporary folder that only this user can open.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::settings {

// `program_folder`/docs/Corvane.md when anything exists under that name. Nothing when
// the folder is unknown or the file is not there.
std::optional<std::filesystem::path> shipped_markdown_file(const std::optional<std::filesystem::path>& program_folder);

// Writes `text` to Corvane.md in `private_folder` (created on first use inside
// `temp_folder` and reused while it is still a real folder) and returns that file, or
// says what could not be written.
std::expected<std::filesystem::path, std::string> write_markdown_copy(
    std::string_view text, const std::filesystem::path& temp_folder,
    std::optional<std::filesystem::path>& private_folder);

// What a click on "Open as Markdown" opens: the shipped file, else a fresh copy of `text`.
std::expected<std::filesystem::path, std::string> markdown_file_to_open(
    std::string_view text, const std::optional<std::filesystem::path>& program_folder,
    const std::filesystem::path& temp_folder, std::optional<std::filesystem::path>& private_folder);

}  // namespace corvane::settings
