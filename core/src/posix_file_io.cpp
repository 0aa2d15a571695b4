// The file operations of file_io.hpp on Linux: descriptors, with O_CLOEXEC and modes.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "corvane/core/file_io.hpp"

namespace corvane {

bool is_exists_error(const std::error_code& ec) { return ec.value() == EEXIST; }

// Falls back to EIO, since a code of 0 would read as success.
std::error_code last_os_error() { return {errno != 0 ? errno : EIO, std::system_category()}; }

std::error_code OwnedFile::close() {
  if (native_ == NONE) return {};
  return ::close(release()) == 0 ? std::error_code{} : last_os_error();
}

namespace {

// Everything left in `fd` (closed afterwards), or TooLarge past `max_bytes`.
std::expected<std::string, std::error_code> read_to_end(int fd, std::size_t max_bytes) {
  std::string out;
  char buf[65536];
  std::error_code ec;
  while (true) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      ec = last_os_error();
      break;
    }
    if (got == 0) break;
    // Tested before appending, so out never grows past max_bytes. Exactly max_bytes is still
    // accepted, and with SIZE_MAX from read_whole_file there is no limit in practice.
    if (out.size() + static_cast<std::size_t>(got) > max_bytes) {
      ec = FileReadErrc::TooLarge;
      break;
    }
    out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (ec) return std::unexpected(ec);
  return out;
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  return read_to_end(fd, SIZE_MAX);
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t max_bytes) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(last_os_error());
  auto fail = [&](std::error_code ec) {
    ::close(fd);
    return std::unexpected(ec);
  };
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks hold for the same file that is then
  // read.
  if (::fstat(fd, &st) != 0) return fail(last_os_error());
  if (S_ISDIR(st.st_mode)) return fail(std::error_code(EISDIR, std::system_category()));
  if (!S_ISREG(st.st_mode)) return fail(FileReadErrc::NotRegular);
  // An early refusal by the reported size. read_to_end counts again, because a file can grow, or
  // report 0 and still have content.
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(FileReadErrc::TooLarge);
  return read_to_end(fd, max_bytes);
}

std::error_code create_folders(const std::filesystem::path& path, FolderAccess access) {
  // The missing folders, innermost first.
  std::filesystem::path target = path;
  if (!target.has_filename()) target = target.parent_path();  // "a/b/" is "a/b"
  std::vector<std::filesystem::path> missing;
  // Walks up to the nearest folder that exists. With only a present, a/b/c collects a/b/c and a/b.
  // A relative path can end at the empty path, an absolute one at the root.
  for (std::filesystem::path p = target; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return {ENOTDIR, std::system_category()};
      break;
    }
    if (errno != ENOENT) return last_os_error();
    missing.push_back(p);
    // The root is its own parent, so without this the loop would not end there.
    if (p == p.parent_path()) break;
  }
  // Outermost first, as mkdir needs the parent. OwnerOnly applies to the innermost folder alone,
  // and a folder that already exists keeps its mode.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const bool last = *it == missing.front();
    const mode_t mode = last && access == FolderAccess::OwnerOnly ? 0700 : 0755;
    // EEXIST is accepted, so another process creating the same folder after the walk does not make
    // this fail.
    if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) return last_os_error();
  }
  return {};
}

// Truncates and writes in place, so a failure part way leaves what was written until then, unlike
// write_file_atomically.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return last_os_error();
  std::error_code ec;
  while (!data.empty()) {
    const ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      ec = last_os_error();
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  // close can report a late write error, but an earlier error is kept over it.
  if (::close(fd) != 0 && !ec) ec = last_os_error();
  return ec;
}

AppendFile::AppendFile(AppendFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
  // Without this test, assigning an object to itself would close its descriptor and lose it.
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

std::expected<AppendFile, std::error_code> AppendFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_os_error());
  AppendFile f;
  f.fd_ = fd;
  return f;
}

// Fails when the name is taken, a symbolic link included, where open would append to the existing
// file.
std::expected<AppendFile, std::error_code> AppendFile::create_new(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_os_error());
  AppendFile f;
  f.fd_ = fd;
  return f;
}

// Makes a single write call: the count may be less than data.size(), and an interruption comes
// back as an error, so the rest is up to the caller.
std::expected<std::size_t, std::error_code> AppendFile::write(std::string_view data) {
  const ssize_t put = ::write(fd_, data.data(), data.size());
  if (put < 0) return std::unexpected(last_os_error());
  return static_cast<std::size_t>(put);
}

std::optional<std::uint64_t> AppendFile::length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool AppendFile::is_open() const { return fd_ >= 0; }

// Setting fd_ to -1 makes a second close do nothing.
void AppendFile::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace corvane
