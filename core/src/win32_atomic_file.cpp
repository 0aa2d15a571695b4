#include "corvane/core/atomic_file.hpp"
#include "corvane/core/file_io.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include <algorithm>
#include <optional>
#include <vector>

#include <windows.h>

#include "win32_owner_only_descriptor.hpp"

namespace corvane {

namespace {

// A new file random_sibling_path(path), created exclusively.
HANDLE create_temporary(const std::filesystem::path& path, SECURITY_ATTRIBUTES* attributes,
                        std::filesystem::path& tmp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = random_sibling_path(path);
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Every byte, in pieces WriteFile takes; false with the system's error set.
bool write_all(HANDLE h, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &put, nullptr)) return false;
    done += put;
  }
  return true;
}

// For FileAccess::OwnerOnly, `attributes` carry a descriptor (kept in `owner_only`) that
// gives the file to its owner alone; false with the system's error set when it cannot
// be made.
bool owner_only_attributes(FileAccess access, SECURITY_ATTRIBUTES& attributes,
                           std::optional<OwnerOnlyDescriptor>& owner_only) {
  attributes.nLength = sizeof attributes;
  if (access != FileAccess::OwnerOnly) return true;
  owner_only.emplace(OwnerOnlyDescriptor::Inherit::No);
  if (owner_only->get() == nullptr) return false;
  attributes.lpSecurityDescriptor = owner_only->get();
  return true;
}

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                      FileAccess access) {
  SECURITY_ATTRIBUTES attributes{};
  std::optional<OwnerOnlyDescriptor> owner_only;
  if (!owner_only_attributes(access, attributes, owner_only)) return last_os_error();

  std::filesystem::path tmp;
  HANDLE h = create_temporary(path, access == FileAccess::OwnerOnly ? &attributes : nullptr, tmp);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  auto fail = [&](std::error_code ec) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(tmp.c_str());
    return ec;
  };
  if (!write_all(h, bytes)) return fail(last_os_error());
  if (!FlushFileBuffers(h)) return fail(last_os_error());
  if (!CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE))) return fail(last_os_error());
  // The moved file keeps its own security descriptor.
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(last_os_error());
  return {};
}

std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                               FileAccess access) {
  SECURITY_ATTRIBUTES attributes{};
  std::optional<OwnerOnlyDescriptor> owner_only;
  if (!owner_only_attributes(access, attributes, owner_only)) return last_os_error();
  // CREATE_NEW fails on any existing name; a reparse point (a link) is not followed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, owner_only ? &attributes : nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  auto fail = [&](std::error_code ec) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(path.c_str());
    return ec;
  };
  if (!write_all(h, bytes)) return fail(last_os_error());
  if (!CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE))) return fail(last_os_error());
  return {};
}

}  // namespace corvane
