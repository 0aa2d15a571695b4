// Reading corvane.toml from where the command line and the layout put it.
#pragma once

#include <filesystem>
#include <optional>

#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"

namespace corvane {

// Reads and parses the configuration file (see config_file_path). Errors carry the
// context "reading {path}" (missing, unreadable, not UTF-8) or "parsing {path}" (the
// reader's error display as the cause).
Result<Config> load_config(const std::optional<std::filesystem::path>& config,
                           const std::optional<std::filesystem::path>& forced);
// The same with the process-wide forced data folder.
Result<Config> load_config(const std::optional<std::filesystem::path>& config);

}  // namespace corvane
