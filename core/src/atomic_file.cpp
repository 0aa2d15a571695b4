/*
 * Writes a whole buffer to a file, with one implementation for Windows and one for POSIX.
 * write_file_atomically fills a temporary file beside the target, flushes it, closes it and only
 * then renames it over the target, so a failure before the rename leaves the old content in place.
 * write_new_file creates the target itself and fails when the name exists. In both, a local fail
 * lambda removes the file this call created and passes the first error on.
 */
#include "corvane/core/atomic_file.hpp"
#include "corvane/core/file_io.hpp"

#include <cerrno>
#include <string>
#include <utility>

#ifdef _WIN32
#include <algorithm>
#include <optional>
#include <vector>

#include <windows.h>

#include "owner_only_descriptor.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

#ifdef _WIN32

namespace {

// A new file random_sibling_path(path), created exclusively.
HANDLE create_temporary(const std::filesystem::path& path, SECURITY_ATTRIBUTES* attributes,
                        std::filesystem::path& tmp) {
  // Only a name that is already taken earns another random name. Any other error ends the loop at
  // once, and the caller reads it through last_os_error.
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = random_sibling_path(path);
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess access) {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  // Declared outside the branch because attributes holds only a pointer into it, which must stay
  // valid until the file has been created.
  std::optional<OwnerOnlyDescriptor> owner_only;
  if (access == FileAccess::OwnerOnly) {
    owner_only.emplace(OwnerOnlyDescriptor::Inherit::No);
    if (owner_only->get() == nullptr) return last_os_error();
    attributes.lpSecurityDescriptor = owner_only->get();
  }

  std::filesystem::path tmp;
  HANDLE h = create_temporary(path, access == FileAccess::OwnerOnly ? &attributes : nullptr, tmp);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  // The error code is an argument, so it is read before CloseHandle and DeleteFileW can replace
  // the thread's last error.
  auto fail = [&](std::error_code ec) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(tmp.c_str());
    return ec;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile counts in 32 bits, so each call gets at most 1 GiB: 2.5 GiB goes out as 1, 1 and
    // 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &put, nullptr)) return fail(last_os_error());
    done += put;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target name
  // on incomplete content.
  if (!FlushFileBuffers(h)) return fail(last_os_error());
  // The handle was opened without sharing and must be closed before the move. The exchange marks
  // it closed first, so fail does not close it twice.
  if (!CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE))) return fail(last_os_error());
  // The moved file keeps its own security descriptor.
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(last_os_error());
  return {};
}

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               FileAccess access) {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  std::optional<OwnerOnlyDescriptor> owner_only;
  if (access == FileAccess::OwnerOnly) {
    owner_only.emplace(OwnerOnlyDescriptor::Inherit::No);
    if (owner_only->get() == nullptr) return last_os_error();
    attributes.lpSecurityDescriptor = owner_only->get();
  }
  // CREATE_NEW fails on any existing name; a reparse point (a link) is not followed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, owner_only ? &attributes : nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  // Defined only after CREATE_NEW succeeded, so the file deleted here is one this call made, never
  // one that was there before.
  auto fail = [&](std::error_code ec) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(path.c_str());
    return ec;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &put, nullptr)) return fail(last_os_error());
    done += put;
  }
  if (!CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE))) return fail(last_os_error());
  return {};
}

#else

std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess access) {
  // The temporary file lies in the target's folder because rename cannot cross file systems.
  // mkstemp overwrites the six X in place, so tmp then holds the real name: "conf/a.toml" may give
  // "conf/.a.toml.k3TzQ9".
  std::string name(".");
  name.append(path.filename().string());
  name.append(".XXXXXX");
  std::string tmp = (path.parent_path() / name).string();
  int fd = ::mkstemp(tmp.data());  // created 0600
  if (fd < 0) return last_os_error();
  // Takes errno by value, since close and unlink may change it.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::error_code(err, std::system_category());
  };
  if (access == FileAccess::Normal) {
    // Readable by everyone, writable by the owner.
    if (::fchmod(fd, 0644) != 0) return fail(errno);
  } else if (access == FileAccess::KeepExisting) {
    // Takes over the permission bits of the file about to be replaced, or 0644 when its status
    // cannot be read. OwnerOnly enters neither branch and keeps the 0600 of mkstemp.
    struct stat replaced {};
    const mode_t mode = ::stat(path.c_str(), &replaced) == 0 ? (replaced.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return fail(errno);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from done; an interrupted call
    // is repeated without advancing.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  // From here on fail no longer fits: it would close the descriptor a second time. Errno is saved
  // before unlink can change it.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return {err, std::system_category()};
  }
  // Replaces the target in one step: whoever opens the path gets the old file or the complete new
  // one.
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
  // Exists only once O_EXCL has shown that this call created the path, so unlink cannot hit an
  // earlier file.
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    return std::error_code(err, std::system_category());
  };
  // The mode asked for, whatever the umask.
  if (::fchmod(fd, mode) != 0) return fail(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Sets fd to -1 before the result is known, so that fail skips its own close.
  if (::close(std::exchange(fd, -1)) != 0) return fail(errno);
  return {};
}

#endif

}  // namespace corvane
