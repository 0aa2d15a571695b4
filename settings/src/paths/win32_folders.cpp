#include "paths/win32_folders.hpp"

#include <windows.h>

#include <string>

namespace corvane::settings {
namespace {

// A folder that a Win32 call writes into a MAX_PATH buffer, or nothing when it fails.
std::optional<std::filesystem::path> folder_from(UINT (*query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  const UINT n = query(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, n));
}

}  // namespace

std::optional<std::filesystem::path> windows_folder() { return folder_from(GetSystemWindowsDirectoryW); }

std::optional<std::filesystem::path> system_folder() { return folder_from(GetSystemDirectoryW); }

}  // namespace corvane::settings
