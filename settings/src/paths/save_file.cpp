#include "paths/save_file.hpp"

#include <cstdint>
#include <span>

#include "corvane/core/atomic_file.hpp"

namespace corvane::settings {

std::error_code save_file(const std::filesystem::path& path, std::string_view text) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return write_file_atomically(path, bytes, FileAccess::Normal);
}

}  // namespace corvane::settings
