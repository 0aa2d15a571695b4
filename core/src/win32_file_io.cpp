// The file operations of file_io.hpp on Windows: handles, shared for reading.
#include <windows.h>

#include <string>
#include <utility>

#include "corvane/core/file_io.hpp"

namespace corvane {

// Windows has two codes for a taken name: CreateFileW with CREATE_NEW gives the first,
// CreateDirectoryW the second.
bool is_exists_error(const std::error_code& ec) {
  return ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS;
}

// Call it straight after the failed call, since later system calls can overwrite the thread's
// error. Code 0 becomes ERROR_GEN_FAILURE because an error_code of 0 would read as success.
std::error_code last_os_error() {
  const DWORD code = GetLastError();
  return {static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE), std::system_category()};
}

std::error_code OwnedFile::close() {
  if (native_ == NONE) return {};
  return CloseHandle(release()) ? std::error_code{} : last_os_error();
}

namespace {

// Sharing all three ways lets other processes write, rename or delete the file while it is being
// read. Failure is INVALID_HANDLE_VALUE, not null.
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
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    // Checked before appending, so `out` never exceeds the limit; a file of exactly `max_bytes`
    // still passes.
    if (out.size() + got > max_bytes) {
      ec = FileReadErrc::TooLarge;
      break;
    }
    out.append(buf, got);
  }
  // `ec` already holds the read error, so closing cannot overwrite it. After an error the bytes
  // read so far are dropped.
  CloseHandle(h);
  if (ec) return std::unexpected(ec);
  return out;
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  HANDLE h = open_for_reading(path);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  // No size can exceed SIZE_MAX, so this read has no limit.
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
  // Refuses a large file before reading it. If the size is unavailable, or the file grows after
  // this check, read_to_end still enforces the limit.
  if (GetFileSizeEx(h, &size) && static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
    return fail(FileReadErrc::TooLarge);
  return read_to_end(h, max_bytes);
}

std::error_code create_folders(const std::filesystem::path& path, FolderAccess) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec;
}

// CREATE_ALWAYS empties an existing file before the first write, so an error partway leaves just
// the part written; write_file_atomically instead keeps the old file until the new one is
// complete.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view data) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  std::error_code ec;
  while (!data.empty()) {
    DWORD put = 0;
    if (!WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr)) {
      ec = last_os_error();
      break;
    }
    // WriteFile may take fewer bytes than offered; the loop goes on with the rest.
    data.remove_prefix(put);
  }
  CloseHandle(h);
  return ec;
}

// Null marks an AppendFile without a handle, so the moved-from object has nothing left to close.
AppendFile::AppendFile(AppendFile&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
  // Without this test, moving an object onto itself would close its handle and lose it.
  if (this != &o) {
    close();
    handle_ = std::exchange(o.handle_, nullptr);
  }
  return *this;
}

std::expected<AppendFile, std::error_code> AppendFile::open(const std::filesystem::path& path) {
  // FILE_APPEND_DATA without general write access makes each write land at the current end of the
  // file, even when other handles append too. OPEN_ALWAYS creates a missing file and keeps the
  // content of an existing one.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  AppendFile f;
  f.handle_ = h;
  return f;
}

std::expected<AppendFile, std::error_code> AppendFile::create_new(const std::filesystem::path& path) {
  // An existing name, a link included, is an error that is_exists_error recognizes.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  AppendFile f;
  f.handle_ = h;
  return f;
}

// Makes a single WriteFile call on an open handle; the count returned is what was written, and no
// remainder is retried here.
std::expected<std::size_t, std::error_code> AppendFile::write(std::string_view data) {
  DWORD put = 0;
  if (!WriteFile(static_cast<HANDLE>(handle_), data.data(), static_cast<DWORD>(data.size()), &put, nullptr))
    return std::unexpected(last_os_error());
  return put;
}

// Asks the system each time, so bytes appended through other handles count too.
std::optional<std::uint64_t> AppendFile::length() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool AppendFile::is_open() const { return handle_ != nullptr; }

void AppendFile::close() {
  // The handle is cleared as it is closed, so a second close does nothing.
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(std::exchange(handle_, nullptr)));
}

}  // namespace corvane
