/*
 * Creates a uniquely named folder that, with everything later made inside it, is open to the
 * current user and LocalSystem alone. The descriptor is passed to the creating call itself, so the
 * folder never exists with wider access.
 */
#include "corvane/core/private_directory.hpp"

#include <random>
#include <string>

#include "corvane/core/file_io.hpp"

#include <cwchar>

#include <windows.h>

#include "win32_owner_only_descriptor.hpp"

namespace corvane {

std::expected<std::filesystem::path, std::error_code> create_private_directory(const std::filesystem::path& parent,
                                                                               std::string_view prefix) {
  OwnerOnlyDescriptor owner_only(OwnerOnlyDescriptor::Inherit::Yes);
  if (owner_only.get() == nullptr) return std::unexpected(last_os_error());
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  // A plain pointer: `owner_only` must live until the last CreateDirectoryW call.
  attributes.lpSecurityDescriptor = owner_only.get();
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t suffix[16];
    // Eight hex digits, zero-padded: 0x2a gives "0000002a".
    swprintf(suffix, sizeof suffix / sizeof suffix[0], L"%08x", static_cast<unsigned>(random()));
    // Going through u8string makes the path read `prefix` as UTF-8, not in the system's code page.
    std::filesystem::path dir = parent / std::filesystem::path(std::u8string(prefix.begin(), prefix.end()));
    dir += suffix;
    // Fails, rather than opening it, when the folder already exists.
    if (CreateDirectoryW(dir.c_str(), &attributes)) return dir;
    // A taken name is worth another random suffix; other errors would just repeat.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::unexpected(last_os_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace corvane
