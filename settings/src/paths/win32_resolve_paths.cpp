// The service's machine-wide layout on Windows, in %ProgramData%\Corvane.
#include <system_error>

#include "corvane/host/paths.hpp"
#include "paths/resolve_paths_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

std::optional<fs::path> existing_machine_wide_folder() {
  const fs::path product = service_data_dir();
  std::error_code ec;
  if (fs::exists(product, ec) && !ec) return product;
  return std::nullopt;
}

}  // namespace corvane::settings
