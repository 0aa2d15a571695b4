/*
 * Provides a Markdown file on disk to open: the one shipped in the program's docs folder if it
 * exists, otherwise the given text written to a private folder. The caller keeps that folder's
 * path in private_folder and passes it again, so later calls can write to the same place. Failures
 * to write come back as message text.
 */
#include "docs/markdown_file.hpp"

#include <fmt/format.h>

#include <system_error>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/core/private_directory.hpp"
#include "corvane/host/os_error.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

constexpr const char* FILE_NAME = "Corvane.md";

// symlink_status does not follow links, so a link standing where the folder was does not count as
// a folder.
bool is_real_folder(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory && !ec;
}

}  // namespace

std::optional<fs::path> shipped_markdown_file(const std::optional<fs::path>& program_folder) {
  if (!program_folder || program_folder->empty()) return std::nullopt;
  fs::path candidate = *program_folder / "docs" / FILE_NAME;
  std::error_code ec;
  // An error during the lookup counts as not found, which makes markdown_file_to_open write a copy
  // instead.
  if (fs::exists(candidate, ec) && !ec) return candidate;
  return std::nullopt;
}

std::expected<fs::path, std::string> write_markdown_copy(std::string_view text, const fs::path& temp_folder,
                                                         std::optional<fs::path>& private_folder) {
  // Covers the first call and a folder that was deleted or replaced since the last one.
  if (!private_folder || !is_real_folder(*private_folder)) {
    auto made = create_private_directory(temp_folder, "corvane-docs-");
    if (!made) {
      return std::unexpected(
          fmt::format("Could not write {}: {}", display_path(temp_folder / FILE_NAME), os_error_text(made.error())));
    }
    // Stored before the write, so that after a failed write the next call can reuse this folder.
    private_folder = std::move(*made);
  }
  fs::path file = *private_folder / FILE_NAME;
  if (const auto ec = write_whole_file(file, text)) {
    return std::unexpected(fmt::format("Could not write {}: {}", display_path(file), os_error_text(ec)));
  }
  return file;
}

std::expected<fs::path, std::string> markdown_file_to_open(std::string_view text,
                                                           const std::optional<fs::path>& program_folder,
                                                           const fs::path& temp_folder,
                                                           std::optional<fs::path>& private_folder) {
  if (auto shipped = shipped_markdown_file(program_folder)) return *shipped;
  return write_markdown_copy(text, temp_folder, private_folder);
}

}  // namespace corvane::settings
