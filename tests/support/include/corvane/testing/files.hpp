// Whole-file reads and writes for tests, and text as bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// The text's bytes, as file chunks and clipboard contents carry them.
inline std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Creates or replaces the file; throws std::runtime_error when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view text);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The permission bits (07777) of the entry itself, not of what a link points to; throws
// std::runtime_error when it does not exist.
unsigned permission_bits(const std::filesystem::path& path);

// The names of the entries of a folder, sorted; empty when it cannot be read.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace corvane::testing
