#include "services/files/transfer_files.hpp"

#include <utility>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/core/transfer.hpp"
#include "corvane/proto/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {
namespace {

// How many names that looked free are tried when each turns out taken at the
// moment of the move (created meanwhile, or a link to nothing).
constexpr std::uint64_t NAME_RACE_TRIES = 100;

}  // namespace

std::string partial_file_name(std::string_view final_name, std::uint64_t id) {
  const std::string tail = fmt::format(".{:x}.part", id);
  // A long offered name is shortened here, so the file still fits the system's limit.
  return "." + std::string(utf8::cut_to_bytes(final_name, MAX_FILE_NAME_BYTES - 1 - tail.size())) + tail;
}

bool is_partial_file_name(std::string_view file_name) {
  constexpr std::string_view suffix = ".part";
  if (file_name.size() < 1 + 1 + 1 + 1 + suffix.size() || file_name.front() != '.' || !file_name.ends_with(suffix))
    return false;
  const std::string_view inner = file_name.substr(1, file_name.size() - 1 - suffix.size());
  const auto dot = inner.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view name = inner.substr(0, dot);
  const std::string_view hex = inner.substr(dot + 1);
  if (hex.empty() || hex.size() > 16 || (hex.size() > 1 && hex.front() == '0')) return false;
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return name.find_first_of("/\\") == std::string_view::npos && utf8::is_valid(name);
}

#ifndef _WIN32

namespace {

std::error_code errno_code() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

}  // namespace

std::error_code OwnedFile::close() {
  if (native_ == NONE) return {};
  return ::close(release()) == 0 ? std::error_code{} : errno_code();
}

std::expected<SourceFile, std::error_code> SourceFile::open(const std::filesystem::path& path, const Caller&) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  SourceFile file;
  file.file_ = OwnedFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.file_.is_open()) return std::unexpected(errno_code());
  const int fd = file.file_.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_code());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(EISDIR, std::generic_category()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::error_code(EINVAL, std::generic_category()));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

std::expected<std::uint64_t, std::error_code> SourceFile::size() const {
  struct stat st {};
  if (::fstat(file_.get(), &st) != 0) return std::unexpected(errno_code());
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::size_t, std::error_code> SourceFile::read(std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t got = ::read(file_.get(), into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno_code());
  }
}

std::expected<PartialFile, std::error_code> PartialFile::create(const std::filesystem::path& path) {
  PartialFile file;
  // O_EXCL: an existing entry of that name, a link included, is an error.
  file.file_ = OwnedFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.file_.is_open()) return std::unexpected(errno_code());
  // The lock tells remove_stale_partial_files (of any process) that the file is in
  // use. One that took the file between its creation and the lock has removed it:
  // the name then no longer leads to this file.
  const int fd = file.file_.get();
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(errno_code());
  }
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0) return std::unexpected(errno_code());
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    return std::unexpected(std::error_code(ENOENT, std::generic_category()));
  return file;
}

namespace {

// Removes `path` when it is a regular file that no partial file holds.
bool remove_if_unused(const std::filesystem::path& path) {
  OwnedFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (!file.is_open()) return false;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Still the file that was checked (nobody renamed another one there meanwhile).
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::error_code PartialFile::write_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t put = ::write(file_.get(), data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno_code();
    }
    data = data.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

namespace {

// Moves `from` to `to` unless an entry of that name exists there; the system's error.
std::error_code move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return errno_code();
  // A file system without RENAME_NOREPLACE: a new link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno_code();
  ::unlink(from.c_str());
  return {};
}

// Whether a move failed because its destination exists.
bool is_taken_error(const std::error_code& ec) { return ec.value() == EEXIST; }

}  // namespace

#else

std::error_code OwnedFile::close() {
  if (native_ == NONE) return {};
  return CloseHandle(release()) ? std::error_code{} : last_os_error();
}

std::expected<SourceFile, std::error_code> SourceFile::open(const std::filesystem::path& path, const Caller& caller) {
  // The file is opened as the user who asked for it, so that it is one that user may read.
  if (caller.token && !SetThreadToken(nullptr, caller.token.get())) return std::unexpected(last_os_error());
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  const std::error_code opened = h == INVALID_HANDLE_VALUE ? last_os_error() : std::error_code{};
  if (caller.token) RevertToSelf();
  if (opened) return std::unexpected(opened);
  SourceFile file;
  file.file_ = OwnedFile(h);
  if (GetFileType(h) != FILE_TYPE_DISK)
    return std::unexpected(std::error_code(ERROR_INVALID_FUNCTION, std::system_category()));
  return file;
}

std::expected<std::uint64_t, std::error_code> SourceFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_.get(), &size)) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<std::size_t, std::error_code> SourceFile::read(std::span<std::uint8_t> into) {
  DWORD got = 0;
  if (!ReadFile(file_.get(), into.data(), static_cast<DWORD>(into.size()), &got, nullptr))
    return std::unexpected(last_os_error());
  return static_cast<std::size_t>(got);
}

std::expected<PartialFile, std::error_code> PartialFile::create(const std::filesystem::path& path) {
  // CREATE_NEW: an existing entry of that name is an error.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  PartialFile file;
  file.file_ = OwnedFile(h);
  return file;
}

namespace {

// Removes `path` when it is a hidden regular file that no process holds open: a
// partial file being written is shared for reading only, so deleting it fails.
bool remove_if_unused(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return false;
  if (!(attributes & FILE_ATTRIBUTE_HIDDEN)) return false;
  return DeleteFileW(path.c_str()) != 0;
}

}  // namespace

std::error_code PartialFile::write_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    DWORD put = 0;
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!WriteFile(file_.get(), data.data(), n, &put, nullptr)) return last_os_error();
    data = data.subspan(put);
  }
  return {};
}

namespace {

// Moves `from` to `to` unless an entry of that name exists there; the system's error.
std::error_code move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing entry is never replaced.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return last_os_error();
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) {
    const DWORD shown = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(to.c_str(), shown != 0 ? shown : FILE_ATTRIBUTE_NORMAL);
  }
  return {};
}

// Whether a move failed because its destination exists.
bool is_taken_error(const std::error_code& ec) {
  return ec.value() == ERROR_ALREADY_EXISTS || ec.value() == ERROR_FILE_EXISTS;
}

}  // namespace

#endif

std::vector<std::string> remove_stale_partial_files(const std::filesystem::path& folder) {
  std::vector<std::string> removed;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
#ifdef _WIN32
    const std::string name = utf8_from_wide(path.filename().native());
#else
    const std::string name = path.filename().native();
#endif
    if (!is_partial_file_name(name)) continue;
    if (remove_if_unused(path)) removed.push_back(name);
  }
  return removed;
}

std::expected<std::filesystem::path, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                                       const std::filesystem::path& folder,
                                                                       std::string_view name) {
  std::error_code last;
  // The names free_destination_path tries, in its order, skipping those it counts taken.
  for (std::uint64_t n = 0, tries = 0; tries < NAME_RACE_TRIES; ++n) {
    const std::filesystem::path to = numbered_destination(folder, name, n);
    if (destination_taken(to)) continue;
    ++tries;
    last = move_no_replace(from, to);
    if (!last) return to;
    if (!is_taken_error(last)) break;
  }
  return std::unexpected(last);
}

}  // namespace corvane
