// The end of a file without reading all of it: the status refresh shows the last
// lines of a log that grows to several mebibytes, a few times a minute.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::settings {

// The bytes of the regular file `path` that hold its last `lines` lines, read from
// its end in blocks: at most `max_bytes` of them (then from the start of a line).
// What comes before a line's start is left out, unless the start of the file was
// reached. Error: the file is missing, not a regular file or cannot be read.
std::expected<std::string, std::error_code> read_file_tail(const std::filesystem::path& path, std::size_t lines,
                                                           std::size_t max_bytes);

}  // namespace corvane::settings
