#include "corvane/core/file_io.hpp"

#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace corvane {

namespace {

class FileReadCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "corvane.file_read"; }
  std::string message(int value) const override {
    switch (static_cast<FileReadErrc>(value)) {
      case FileReadErrc::NotRegular: return "not a regular file";
      case FileReadErrc::TooLarge: return "file too large";
    }
    return "unknown file read error";
  }
};

// How many random names create_beside tries before it gives up.
constexpr int UNIQUE_NAME_ATTEMPTS = 16;

}  // namespace

const std::error_category& file_read_category() {
  static const FileReadCategory category;
  return category;
}

std::error_code make_error_code(FileReadErrc e) { return {static_cast<int>(e), file_read_category()}; }

std::filesystem::path random_sibling_path(const std::filesystem::path& base) {
  thread_local std::mt19937 random{std::random_device{}()};
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
  std::filesystem::path out = base;
  out += suffix;
  return out;
}

std::expected<AppendFile, std::error_code> AppendFile::create_beside(const std::filesystem::path& base,
                                                                     std::filesystem::path& created) {
  std::error_code last;
  for (int attempt = 0; attempt < UNIQUE_NAME_ATTEMPTS; ++attempt) {
    created = random_sibling_path(base);
    auto file = create_new(created);
    if (file) return file;
    last = file.error();
#ifdef _WIN32
    if (last.value() != ERROR_FILE_EXISTS && last.value() != ERROR_ALREADY_EXISTS) break;
#else
    if (last.value() != EEXIST) break;
#endif
  }
  return std::unexpected(last);
}

#ifdef _WIN32

std::error_code last_os_error() {
  const DWORD code = GetLastError();
  return {static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE), std::system_category()};
}

namespace {

HANDLE open_for_reading(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Everything left in `h` (closed afterwards), or TooLarge past `max_bytes`.
std::expected<std::string, std::error_code> read_to_end(HANDLE h, std::size_t max_bytes) {
  std::string out;
  char buf[65536];
  std::error_code ec;
  while (true) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ec = last_os_error();
      break;
    }
    if (got == 0) break;
    if (out.size() + got > max_bytes) {
      ec = FileReadErrc::TooLarge;
      break;
    }
    out.append(buf, got);
  }
  CloseHandle(h);
  if (ec) return std::unexpected(ec);
  return out;
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  HANDLE h = open_for_reading(path);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return read_to_end(h, SIZE_MAX);
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t max_bytes) {
  HANDLE h = open_for_reading(path);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  auto fail = [&](std::error_code ec) {
    CloseHandle(h);
    return std::unexpected(ec);
  };
  // Pipes and character devices (CON, NUL, COM1) are not files.
  if (GetFileType(h) != FILE_TYPE_DISK) return fail(FileReadErrc::NotRegular);
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
    return fail(FileReadErrc::TooLarge);
  return read_to_end(h, max_bytes);
}

std::error_code create_folders(const std::filesystem::path& path, FolderAccess) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec;
}

std::error_code write_whole_file(const std::filesystem::path& path, std::string_view data) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  std::error_code ec;
  while (!data.empty()) {
    DWORD put = 0;
    if (!WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr)) {
      ec = last_os_error();
      break;
    }
    data.remove_prefix(put);
  }
  CloseHandle(h);
  return ec;
}

AppendFile::AppendFile(AppendFile&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}

std::expected<AppendFile, std::error_code> AppendFile::open(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  AppendFile f;
  f.handle_ = h;
  return f;
}

std::expected<AppendFile, std::error_code> AppendFile::create_new(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  AppendFile f;
  f.handle_ = h;
  return f;
}

std::expected<std::size_t, std::error_code> AppendFile::write(std::string_view data) {
  DWORD put = 0;
  if (!WriteFile(static_cast<HANDLE>(handle_), data.data(), static_cast<DWORD>(data.size()), &put, nullptr))
    return std::unexpected(last_os_error());
  return put;
}

std::optional<std::uint64_t> AppendFile::length() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool AppendFile::is_open() const { return handle_ != nullptr; }

void AppendFile::close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
}

#else

std::error_code last_os_error() { return {errno != 0 ? errno : EIO, std::system_category()}; }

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
  if (::fstat(fd, &st) != 0) return fail(last_os_error());
  if (S_ISDIR(st.st_mode)) return fail(std::error_code(EISDIR, std::system_category()));
  if (!S_ISREG(st.st_mode)) return fail(FileReadErrc::NotRegular);
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(FileReadErrc::TooLarge);
  return read_to_end(fd, max_bytes);
}

std::error_code create_folders(const std::filesystem::path& path, FolderAccess access) {
  // The missing folders, innermost first.
  std::filesystem::path target = path;
  if (!target.has_filename()) target = target.parent_path();  // "a/b/" is "a/b"
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = target; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return {ENOTDIR, std::system_category()};
      break;
    }
    if (errno != ENOENT) return last_os_error();
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const bool last = *it == missing.front();
    const mode_t mode = last && access == FolderAccess::OwnerOnly ? 0700 : 0755;
    if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) return last_os_error();
  }
  return {};
}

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
  if (::close(fd) != 0 && !ec) ec = last_os_error();
  return ec;
}

AppendFile::AppendFile(AppendFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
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

std::expected<AppendFile, std::error_code> AppendFile::create_new(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_os_error());
  AppendFile f;
  f.fd_ = fd;
  return f;
}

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

void AppendFile::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

#endif

}  // namespace corvane
