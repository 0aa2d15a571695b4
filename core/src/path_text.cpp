#include "corvane/core/path_text.hpp"

#include "corvane/proto/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane {
namespace fs = std::filesystem;

#ifdef _WIN32

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string display_path(const fs::path& path) { return utf8_from_wide(path.native()); }

fs::path path_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return fs::path(std::move(out));
}

#else

std::string display_path(const fs::path& path) { return utf8::to_lossy(path.native()); }

fs::path path_from_utf8(std::string_view text) { return fs::path(std::string(text)); }

#endif

}  // namespace corvane
