// An append-only log file that starts a new file at 5 MiB and keeps four older ones
// (corvane.log -> corvane.1.log (newest) .. corvane.4.log (oldest)).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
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
  // Lines dropped since the last one written (the file was full and could not rotate).
  std::uint64_t dropped() const { return dropped_; }

  // Writes one line whole, retrying interrupted and continuing partial writes. A line
  // that would take the file past LOG_ROTATE_BYTES rotates it first. When that fails,
  // a line never makes a non-empty file longer than the limit: it is dropped (the
  // first drop in a row is reported as an error, later ones are silent), and the next
  // line that finds room is preceded by a WARN line that counts the dropped ones.
  // Only a line longer than the limit goes whole into an empty file.
  Result<void> write_all(std::string_view line);
  // Nothing is buffered.
  Result<void> flush() { return {}; }

 private:
  friend Result<RotatingLogFile> open_log_file(const std::filesystem::path& path);
  friend Result<void> rotate_log(RotatingLogFile& log);

  // True when `incoming` bytes may be written now, rotating first when needed.
  bool make_room(std::size_t incoming, std::string& why_not);
  Result<void> write_bytes(std::string_view bytes);

  std::filesystem::path path_;
  AppendFile handle_;
  std::uint64_t length_ = 0;
  std::uint64_t dropped_ = 0;
  std::string drop_reason_;
  // Set while `handle_` is the rotation's temporary file (the log could not be reopened).
  std::filesystem::path temp_path_;
};

// Creates missing parent folders, opens the file for appending and rotates at once
// when it is already longer than LOG_ROTATE_BYTES.
Result<RotatingLogFile> open_log_file(const std::filesystem::path& path);

// Moves the numbered files down (dropping the oldest), renames the log to .1 and
// reopens it. A temporary file of its own beside the log ("{name}.{random}.tmp",
// created exclusively, so nothing planted under a name is followed) holds the handle
// in between and is deleted once the log is open again; when reopening fails it
// keeps taking the lines (its length counts from then on), and the next rotation
// only tries to reopen the log. A temporary file that cannot be created fails the
// rotation with nothing moved. The length is that of the reopened file: 0, unless
// the log could not be renamed.
Result<void> rotate_log(RotatingLogFile& log);

}  // namespace corvane
