/*
 * Appends to a log file and moves it aside before it would outgrow the limit. open_log_file takes
 * the starting length from the file, write_handle adds what each write took, and both write and
 * write_all check that count against the limit before they write.
 */
#include "shell/rotating_log_file.hpp"

#include <fmt/format.h>

#include "shell/os_error.hpp"

namespace corvane {
namespace fs = std::filesystem;

// Only the last extension is replaced: corvane.log with n = 2 gives corvane.2.log.
fs::path numbered_log_path(const fs::path& path, int n) {
  fs::path out = path;
  out.replace_extension(fmt::format("{}.log", n));
  return out;
}

Result<RotatingLogFile> open_log_file(const fs::path& path) {
  if (path.has_parent_path()) {
    if (auto ec = create_folders(path.parent_path(), FolderAccess::Shared)) return std::unexpected(os_error(ec));
  }
  auto handle = AppendFile::open(path);
  if (!handle) return std::unexpected(os_error(handle.error()));
  RotatingLogFile log;
  log.path_ = path;
  // A file whose size cannot be read is counted from 0.
  log.length_ = handle->length().value_or(0);
  log.handle_ = std::move(*handle);
  if (log.length_ > LOG_ROTATE_BYTES) {
    if (auto r = rotate_log(log); !r) return std::unexpected(r.error());
  }
  return log;
}

Result<void> rotate_log(RotatingLogFile& log) {
  // The temporary file is opened first, so a failure leaves the numbered files as they are.
  std::error_code ec;
  const fs::path temp_dir = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(os_error(ec));
  auto temp = AppendFile::open(temp_dir / LOG_ROTATE_TEMP_NAME);
  if (!temp) return std::unexpected(os_error(temp.error()));

  // From here to the reopening, ec only keeps the calls from throwing: in the first rotations most
  // numbered files do not exist yet.
  fs::remove(numbered_log_path(log.path_, LOG_BACKUPS), ec);
  // Goes from the highest number down: 3 becomes 4, 2 becomes 3, then 1 becomes 2. Counting up
  // would move 1 onto 2 before 2 had been moved on.
  for (int n = LOG_BACKUPS - 1; n >= 1; --n) fs::rename(numbered_log_path(log.path_, n), numbered_log_path(log.path_, n + 1), ec);

  // The log's own handle gives way before the rename, since Windows can refuse to rename an open
  // file.
  log.handle_ = std::move(*temp);
  fs::rename(log.path_, numbered_log_path(log.path_, 1), ec);  // on failure the log simply continues

  auto reopened = AppendFile::open(log.path_);
  if (!reopened) return std::unexpected(os_error(reopened.error()));
  log.handle_ = std::move(*reopened);
  log.length_ = 0;
  return {};
}

void RotatingLogFile::rotate_if_needed(std::size_t incoming) {
  // At a length of 5242800, 80 more bytes just fit, while 100 would make 5242900 and rotate first.
  if (length_ + incoming > LOG_ROTATE_BYTES) (void)rotate_log(*this);
}

std::expected<std::size_t, std::error_code> RotatingLogFile::write_handle(std::string_view bytes) {
  auto put = handle_.write(bytes);
  if (put) length_ += *put;
  return put;
}

std::expected<std::size_t, std::error_code> RotatingLogFile::write(std::string_view bytes) {
  rotate_if_needed(bytes.size());
  return write_handle(bytes);
}

Result<void> RotatingLogFile::write_all(std::string_view bytes) {
  // The rotation check covers the whole line once, so a partial write never splits
  // a line between two files.
  rotate_if_needed(bytes.size());
  while (!bytes.empty()) {
    auto put = write_handle(bytes);
    if (!put) {
      // Nothing was taken, so the same bytes are tried again.
      if (put.error() == std::errc::interrupted) continue;
      return std::unexpected(os_error(put.error()));
    }
    // A write that takes nothing and reports no error would otherwise repeat this loop forever.
    if (*put == 0) return std::unexpected(Error("failed to write whole buffer"));
    bytes.remove_prefix(*put);
  }
  return {};
}

}  // namespace corvane
