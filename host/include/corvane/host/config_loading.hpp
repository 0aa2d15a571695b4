// Reading corvane.toml from where the command line and the layout put it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"

namespace corvane {

// The largest configuration file that is read.
inline constexpr std::size_t MAX_CONFIG_BYTES = 1048576;

// Reads and parses the configuration file (see config_file_path). Only a regular file
// of at most MAX_CONFIG_BYTES is read; a FIFO or device is refused without reading.
// Errors carry the context "reading {path}" (missing, unreadable, not a regular
// file, too large, not UTF-8) or "parsing {path}" (the reader's error display as the
// cause).
Result<Config> load_config(const std::optional<std::filesystem::path>& config,
                           const std::optional<std::filesystem::path>& forced);
// The same with the process-wide forced data folder.
Result<Config> load_config(const std::optional<std::filesystem::path>& config);

}  // namespace corvane
