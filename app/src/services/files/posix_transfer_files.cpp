// The files of a transfer on Linux: descriptors, flock(2) for a partial file in
// use, renameat2(2) without replacing.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "services/files/transfer_files.hpp"
#include "services/files/transfer_files_system.hpp"

namespace corvane {
namespace {

// The identity of the open file `fd`.
std::expected<FileIdentity, std::error_code> identity_of(int fd) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &st) != 0)
    return std::unexpected(last_os_error());
  FileIdentity identity{static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor)), st.stx_ino, 0};
  if (st.stx_mask & STATX_BTIME)
    identity.created = static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1'000'000'000u + st.stx_btime.tv_nsec;
  return identity;
}

}  // namespace

std::expected<SourceFile, std::error_code> SourceFile::open(const std::filesystem::path& path, const Caller&) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  SourceFile file;
  file.file_ = OwnedFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.file_.is_open()) return std::unexpected(last_os_error());
  const int fd = file.file_.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(last_os_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(EISDIR, std::generic_category()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::error_code(EINVAL, std::generic_category()));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

std::expected<std::uint64_t, std::error_code> SourceFile::size() const {
  struct stat st {};
  if (::fstat(file_.get(), &st) != 0) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::size_t, std::error_code> SourceFile::read(std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t got = ::read(file_.get(), into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

std::expected<PartialFile, std::error_code> PartialFile::create(const std::filesystem::path& path) {
  PartialFile file;
  // O_EXCL: an existing entry of that name, a link included, is an error.
  file.file_ = OwnedFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.file_.is_open()) return std::unexpected(last_os_error());
  // The lock tells remove_unfinished_partial_files (of any process) that the file is
  // in use. One that took the file between its creation and the lock has removed it:
  // the name then no longer leads to this file.
  const int fd = file.file_.get();
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) != 0) return std::unexpected(last_os_error());
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    return std::unexpected(std::error_code(ENOENT, std::generic_category()));
  auto identity = identity_of(fd);
  if (!identity) return std::unexpected(identity.error());
  file.identity_ = *identity;
  return file;
}

std::error_code PartialFile::write_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t put = ::write(file_.get(), data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    data = data.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

namespace transfer_system {

std::string path_text(const std::filesystem::path& path) { return path.native(); }

Leftover remove_unused_partial(const std::filesystem::path& path, const FileIdentity& identity) {
  OwnedFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (!file.is_open()) {
    if (errno == ENOENT || errno == ENOTDIR) return Leftover::Missing;
    if (errno == ELOOP) return Leftover::Other;  // a link now has the name
    return Leftover::Unknown;
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return Leftover::Unknown;
  const auto found = identity_of(file.get());
  if (!found) return Leftover::Unknown;
  if (!S_ISREG(st.st_mode) || *found != identity) return Leftover::Other;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Leftover::InUse : Leftover::Unknown;
  // Still the file that was checked (nobody renamed another one there meanwhile).
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
    return Leftover::Other;
  return ::unlink(path.c_str()) == 0 ? Leftover::Removed : Leftover::Unknown;
}

// Moves `from` to `to` unless an entry of that name exists there; the system's error.
std::error_code move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_os_error();
  // A file system without RENAME_NOREPLACE: a new link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return last_os_error();
  ::unlink(from.c_str());
  return {};
}

// Whether a move failed because its destination exists.
bool is_taken_error(const std::error_code& ec) { return ec.value() == EEXIST; }

}  // namespace transfer_system
}  // namespace corvane
