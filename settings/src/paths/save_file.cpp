#include "paths/save_file.hpp"

#include <cstdint>
#include <span>

#include "corvane/core/atomic_file.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

// As many links as the system itself follows before it gives up (Linux's MAXSYMLINKS).
constexpr int MAX_LINKS = 40;

}  // namespace

fs::path save_target(const fs::path& path, std::error_code& ec) {
  ec.clear();
  fs::path file = path;
  for (int followed = 0;; ++followed) {
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec) {
      // A name that does not exist yet is written as it is.
      if (ec == std::errc::no_such_file_or_directory) ec.clear();
      return file;
    }
    if (!fs::is_symlink(status)) return file;
    if (followed == MAX_LINKS) {
      ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return file;
    }
    const fs::path target = fs::read_symlink(file, ec);
    if (ec) return file;
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
}

std::error_code save_file(const fs::path& path, std::string_view text) {
  std::error_code ec;
  const fs::path file = save_target(path, ec);
  if (ec) return ec;
  std::error_code ignored;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ignored);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return write_file_atomically(file, bytes, FileAccess::KeepExisting);
}

}  // namespace corvane::settings
