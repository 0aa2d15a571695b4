#include "corvane/core/file_io.hpp"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

#ifdef _WIN32

std::error_code last_os_error() {
  const DWORD code = GetLastError();
  return {static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE), std::system_category()};
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  std::string out;
  char buf[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      const auto ec = last_os_error();
      CloseHandle(h);
      return std::unexpected(ec);
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return out;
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

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  std::string out;
  char buf[65536];
  while (true) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      const auto ec = last_os_error();
      ::close(fd);
      return std::unexpected(ec);
    }
    if (got == 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return out;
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
