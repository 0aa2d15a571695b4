// The installer's file on Linux: descriptors in the owner's private folder. Windows
// installers cannot be started here.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "updates/installer_file_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

std::expected<OwnedFile, std::error_code> create_installer_file(const fs::path& path) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec, and the umask can only take
  // bits away from 0700.
  OwnedFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700));
  if (!file.is_open()) return std::unexpected(last_os_error());
  return file;
}

std::error_code write_installer_bytes(OwnedFile::Native file, std::string_view bytes) {
  // One write may take less than it was given: if 4 of 10 bytes go out, the next round sends the
  // other 6. An empty piece succeeds without a system call.
  while (!bytes.empty()) {
    const ssize_t n = ::write(file, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return last_os_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code flush_and_close_installer(OwnedFile& file) {
  // The error is captured before the close, which could overwrite errno. The close runs in either
  // case, and the flush error is the one returned when both fail.
  const std::error_code flushed = ::fsync(file.get()) == 0 ? std::error_code{} : last_os_error();
  const std::error_code closed = file.close();
  return flushed ? flushed : closed;
}

std::expected<OwnedFile, std::error_code> open_installer_for_check(const fs::path& path) {
  OwnedFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.is_open()) return std::unexpected(last_os_error());
  return file;
}

std::expected<std::size_t, std::error_code> read_installer_bytes(OwnedFile::Native file, std::span<char> buffer) {
  // Only an interrupted read is repeated. A short read is returned as it is, so callers must loop
  // until 0, and `buffer` must not be empty, or the 0 would look like the end.
  for (;;) {
    const ssize_t n = ::read(file, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

bool can_start_installers() { return false; }

std::expected<void, std::string> start_installer(const SavedInstaller& installer) {
  return std::unexpected(
      fmt::format("Windows installers cannot be started on this system; the verified installer is in {}",
                  installer.path().parent_path().string()));
}

}  // namespace corvane::settings
