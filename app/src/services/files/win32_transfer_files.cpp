// The files of a transfer on Windows: handles, the sharing mode for a partial file in
// use, MoveFileExW without replacing; a partial file is hidden until it is moved.
#include <windows.h>

#include <algorithm>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "services/files/transfer_files.hpp"
#include "services/files/transfer_files_system.hpp"

namespace corvane {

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
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::unexpected(last_os_error());
  file.identity_ = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
  return file;
}

std::error_code PartialFile::write_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    DWORD put = 0;
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!WriteFile(file_.get(), data.data(), n, &put, nullptr)) return last_os_error();
    data = data.subspan(put);
  }
  return {};
}

namespace transfer_system {

std::string path_text(const std::filesystem::path& path) { return utf8_from_wide(path.native()); }

Leftover remove_unused_partial(const std::filesystem::path& path, const FileIdentity& identity) {
  // A partial file being written is open without FILE_SHARE_DELETE: asking for the
  // right to delete it then fails with a sharing violation.
  HANDLE h =
      CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Leftover::Missing;
    if (error == ERROR_SHARING_VIOLATION) return Leftover::InUse;
    return Leftover::Unknown;
  }
  OwnedFile file(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return Leftover::Unknown;
  const FileIdentity found{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                           0};
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ||
      found != identity)
    return Leftover::Other;
  // Deleted when this handle, the last one, closes.
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose)) return Leftover::Unknown;
  return Leftover::Removed;
}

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

}  // namespace transfer_system
}  // namespace corvane
