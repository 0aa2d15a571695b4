// An append-only log file that starts a new file at 5 MiB and keeps four older ones
// (corvane.log -> corvane.1.log (newest) .. corvane.4.log (oldest)).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "corvane/core/error.hpp"
#include "corvane/core/file_io.hpp"

namespace corvane {

inline constexpr std::uint64_t LOG_ROTATE_BYTES = 5242880;
inline constexpr int LOG_BACKUPS = 4;

// The log path with its extension replaced by "{n}.log" (a path without extension
// gets ".{n}.log" appended).
std::filesystem::path numbered_log_path(const std::filesystem::path& path, int n);

class RotatingLogFile {
 public:
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t length() const { return length_; }

  // One write: rotates first when the bytes would take the file past
  // LOG_ROTATE_BYTES (a failed rotation is ignored); returns the bytes taken.
  std::expected<std::size_t, std::error_code> write(std::string_view bytes);
  // Writes all of `bytes`, retrying interrupted and continuing partial writes.
  Result<void> write_all(std::string_view bytes);
  // Nothing is buffered.
  Result<void> flush() { return {}; }

 private:
  friend Result<RotatingLogFile> open_log_file(const std::filesystem::path& path);
  friend Result<void> rotate_log(RotatingLogFile& log);

  void rotate_if_needed(std::size_t incoming);
  std::expected<std::size_t, std::error_code> write_handle(std::string_view bytes);

  std::filesystem::path path_;
  AppendFile handle_;
  std::uint64_t length_ = 0;
  // Set while `handle_` is the rotation's temporary file (the log could not be reopened).
  std::filesystem::path temp_path_;
};

// Creates missing parent folders, opens the file for appending and rotates at once
// when it is already longer than LOG_ROTATE_BYTES.
Result<RotatingLogFile> open_log_file(const std::filesystem::path& path);

// Moves the numbered files down (dropping the oldest), renames the log to .1 and
// reopens it empty. A temporary file of its own beside the log ("{name}.{random}.rotate.tmp",
// created exclusively, so nothing planted under a name is followed) holds the handle in
// between and is deleted once the log is open again; when reopening fails it keeps
// taking the lines, and the next rotation only tries to reopen the log. A temporary
// file that cannot be created fails the rotation with nothing moved.
Result<void> rotate_log(RotatingLogFile& log);

}  // namespace corvane
