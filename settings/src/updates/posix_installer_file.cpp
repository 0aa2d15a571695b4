// The installer's file on Linux: descriptors in the owner's private folder. Windows
// installers cannot be started here.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "updates/installer_file_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

void close_installer_handle(InstallerHandle& file) {
  if (file >= 0) ::close(std::exchange(file, NO_INSTALLER_HANDLE));
}

std::expected<InstallerHandle, std::error_code> create_installer_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return std::unexpected(last_os_error());
  return fd;
}

std::error_code write_installer_bytes(InstallerHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(file, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code flush_and_close_installer(InstallerHandle& file) {
  if (::fsync(file) != 0) return last_os_error();
  if (::close(std::exchange(file, NO_INSTALLER_HANDLE)) != 0) return last_os_error();
  return {};
}

std::expected<InstallerHandle, std::error_code> open_installer_for_check(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(last_os_error());
  return fd;
}

std::expected<std::size_t, std::error_code> read_installer_bytes(InstallerHandle file, std::span<char> buffer) {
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
