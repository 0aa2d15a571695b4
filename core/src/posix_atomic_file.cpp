/*
 * Replaces a file in one step, or creates one that must not exist yet. Replacing fills a temporary
 * file in the same folder, sets its mode, flushes it and renames it over the target; a failure on
 * the way removes the temporary file and leaves the target alone. Creating writes under the final
 * name and removes it again on failure.
 */
#include "corvane/core/atomic_file.hpp"
#include "corvane/core/file_io.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// Writes every byte, again after an interruption; 0 or the errno of the failure.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess access) {
  // A temporary file beside the target keeps the rename within one file system; for a.txt the
  // template is .a.txt.XXXXXX.
  std::string name(".");
  name.append(path.filename().string());
  name.append(".XXXXXX");
  std::string tmp = (path.parent_path() / name).string();
  int fd = ::mkstemp(tmp.data());  // created 0600
  if (fd < 0) return last_os_error();
  // Takes errno by value, before close and unlink can change it.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::error_code(err, std::system_category());
  };
  if (access == FileAccess::Normal) {
    // Readable by everyone, writable by the owner.
    if (::fchmod(fd, 0644) != 0) return fail(errno);
  } else if (access == FileAccess::KeepExisting) {
    struct stat replaced {};
    // When stat fails, as it does for a new file, the mode is 0644.
    const mode_t mode = ::stat(path.c_str(), &replaced) == 0 ? (replaced.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return fail(errno);
  }
  if (int err = write_all(fd, bytes)) return fail(err);
  // Flushed before the rename, so that the name does not come to stand for data still unwritten.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return {err, std::system_category()};
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return {err, std::system_category()};
  }
  return {};
}

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               FileAccess access) {
  // O_EXCL with O_CREAT fails on any existing name, a symbolic link included.
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return last_os_error();
  // Used only after open has created the file, so a name that was already taken is left alone.
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    return std::error_code(err, std::system_category());
  };
  // The mode asked for, whatever the umask.
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (int err = write_all(fd, bytes)) return fail(err);
  // fd becomes -1 before the result is known, so fail does not close the same number twice.
  if (::close(std::exchange(fd, -1)) != 0) return fail(errno);
  return {};
}

}  // namespace corvane
