// Linux has the per-user layout only.
#include "paths/resolve_paths_system.hpp"

namespace corvane::settings {

std::optional<std::filesystem::path> existing_machine_wide_folder() { return std::nullopt; }

}  // namespace corvane::settings
