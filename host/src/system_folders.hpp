// What only the system can tell about the folders of paths.hpp; the rest of its rules
// are the same everywhere (paths.cpp). Defined by posix_paths.cpp and win32_paths.cpp,
// which also define paths.hpp's system folders (service_data_dir, user_config_dir,
// user_data_dir, own_program_path).
#pragma once

#include <filesystem>
#include <optional>

#include "corvane/core/error.hpp"

namespace corvane {

// The folder for received files when the configuration names none (see
// resolve_download_dir).
Result<std::filesystem::path> default_download_dir(const std::optional<std::filesystem::path>& forced);

}  // namespace corvane
