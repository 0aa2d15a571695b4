#include "shell/rotating_log_file.hpp"

#include <random>

#include <fmt/format.h>

#include "shell/os_error.hpp"

namespace corvane {
namespace fs = std::filesystem;

fs::path numbered_log_path(const fs::path& path, int n) {
  fs::path out = path;
  out.replace_extension(fmt::format("{}.log", n));
  return out;
}

Result<RotatingLogFile> open_log_file(const fs::path& path) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(os_error(ec));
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

namespace {

// A new file "{log name}.{random}.rotate.tmp" beside the log, created exclusively.
std::expected<AppendFile, std::error_code> create_rotation_temp(const fs::path& log, fs::path& temp) {
  std::random_device random;
  std::error_code last;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = log;
    temp += fmt::format(".{:08x}.rotate.tmp", static_cast<unsigned>(random()));
    auto file = AppendFile::create_new(temp);
    if (file) return file;
    last = file.error();
    if (last != std::errc::file_exists) break;
  }
  return std::unexpected(last);
}

}  // namespace

Result<void> rotate_log(RotatingLogFile& log) {
  if (log.temp_path_.empty()) {
    // The temporary file comes first, so a failure leaves the numbered files as they are.
    fs::path temp_path;
    auto temp = create_rotation_temp(log.path_, temp_path);
    if (!temp) return std::unexpected(os_error(temp.error()));

    std::error_code ec;
    fs::remove(numbered_log_path(log.path_, LOG_BACKUPS), ec);
    for (int n = LOG_BACKUPS - 1; n >= 1; --n)
      fs::rename(numbered_log_path(log.path_, n), numbered_log_path(log.path_, n + 1), ec);

    log.handle_ = std::move(*temp);
    log.temp_path_ = std::move(temp_path);
    fs::rename(log.path_, numbered_log_path(log.path_, 1), ec);  // on failure the log simply continues
  }

  auto reopened = AppendFile::open(log.path_);
  if (!reopened) return std::unexpected(os_error(reopened.error()));
  // Lines that went to the temporary file while the log could not be reopened stay there.
  const bool temp_unused = log.handle_.length() == std::uint64_t{0};
  log.handle_ = std::move(*reopened);
  log.length_ = 0;
  std::error_code ec;
  if (temp_unused) fs::remove(log.temp_path_, ec);
  log.temp_path_.clear();
  return {};
}

void RotatingLogFile::rotate_if_needed(std::size_t incoming) {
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
      if (put.error() == std::errc::interrupted) continue;
      return std::unexpected(os_error(put.error()));
    }
    if (*put == 0) return std::unexpected(Error("failed to write whole buffer"));
    bytes.remove_prefix(*put);
  }
  return {};
}

}  // namespace corvane
