#include "logging/rotating_log_file.hpp"

#include <chrono>

#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "corvane/host/log_line.hpp"
#include "corvane/host/os_error.hpp"

namespace corvane {
namespace fs = std::filesystem;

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
  log.length_ = handle->length().value_or(0);
  log.handle_ = std::move(*handle);
  if (log.length_ > LOG_ROTATE_BYTES) {
    if (auto r = rotate_log(log); !r) return std::unexpected(r.error());
  }
  return log;
}

Result<void> rotate_log(RotatingLogFile& log) {
  if (log.temp_path_.empty()) {
    // The temporary file comes first, so a failure leaves the numbered files as they
    // are. It is new, beside the log: nothing another user planted is ever opened.
    fs::path temp_path;
    auto temp = AppendFile::create_beside(log.path_, temp_path);
    if (!temp) return std::unexpected(os_error(temp.error()));

    std::error_code ec;
    fs::remove(numbered_log_path(log.path_, LOG_BACKUPS), ec);
    for (int n = LOG_BACKUPS - 1; n >= 1; --n)
      fs::rename(numbered_log_path(log.path_, n), numbered_log_path(log.path_, n + 1), ec);

    log.handle_ = std::move(*temp);
    log.temp_path_ = std::move(temp_path);
    log.length_ = 0;                                             // from now on the temporary file's
    fs::rename(log.path_, numbered_log_path(log.path_, 1), ec);  // on failure the log simply continues
  }

  auto reopened = AppendFile::open(log.path_);
  if (!reopened) return std::unexpected(os_error(reopened.error()));
  // Lines that went to the temporary file while the log could not be reopened stay there.
  const bool temp_unused = log.handle_.length() == std::uint64_t{0};
  log.handle_ = std::move(*reopened);
  // 0, unless the log could not be renamed and is the same full file.
  log.length_ = log.handle_.length().value_or(0);
  std::error_code ec;
  if (temp_unused) fs::remove(log.temp_path_, ec);
  log.temp_path_.clear();
  return {};
}

bool RotatingLogFile::make_room(std::size_t incoming, std::string& why_not) {
  // While the lines go to the temporary file, each one tries to reopen the log first.
  if (length_ + incoming <= LOG_ROTATE_BYTES && temp_path_.empty()) return true;
  auto rotated = rotate_log(*this);
  if (length_ == 0 || length_ + incoming <= LOG_ROTATE_BYTES) return true;
  why_not = rotated ? "the log could not be renamed" : rotated.error().message();
  return false;
}

Result<void> RotatingLogFile::write_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    auto put = handle_.write(bytes);
    if (!put) {
      if (put.error() == std::errc::interrupted) continue;
      return std::unexpected(os_error(put.error()));
    }
    if (*put == 0) return std::unexpected(Error("failed to write whole buffer"));
    length_ += *put;
    bytes.remove_prefix(*put);
  }
  return {};
}

Result<void> RotatingLogFile::write_all(std::string_view line) {
  std::string note;
  if (dropped_ > 0) {
    note = format_log_line(std::chrono::system_clock::now(), LogLevel::Warn, "corvane",
                           fmt::format("{} log line(s) dropped: {} was full and could not be rotated ({})", dropped_,
                                       display_path(path_), drop_reason_),
                           false);
  }
  // The rotation check covers the note and the line together, so a partial write
  // never splits a line between two files.
  std::string why_not;
  if (!make_room(note.size() + line.size(), why_not)) {
    drop_reason_ = why_not;
    if (dropped_++ > 0) return {};
    return std::unexpected(Error(fmt::format(
        "{} is full and cannot be rotated ({}); log lines are dropped until it can be", display_path(path_), why_not)));
  }
  if (!note.empty()) {
    if (auto r = write_bytes(note); !r) return r;
    dropped_ = 0;
  }
  return write_bytes(line);
}

}  // namespace corvane
