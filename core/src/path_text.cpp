/*
 * Converts between file system paths and UTF-8 text, through UTF-16 on Windows; elsewhere a path
 * is built from the bytes as they stand.
 */
#include "corvane/core/path_text.hpp"

#include "corvane/proto/utf16.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane {
namespace fs = std::filesystem;

#ifdef _WIN32

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::string utf8_from_wide(std::wstring_view text) {
  return utf16::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string display_path(const fs::path& path) { return utf8_from_wide(path.native()); }

fs::path path_from_utf8(std::string_view text) {
  const std::u16string units = utf16::from_utf8(text);
  return fs::path(std::wstring(units.begin(), units.end()));
}

#else

// The bytes of a POSIX path need not be UTF-8, so the result may not lead back to the same path.
std::string display_path(const fs::path& path) { return utf8::to_lossy(path.native()); }

fs::path path_from_utf8(std::string_view text) { return fs::path(std::string(text)); }

#endif

}  // namespace corvane
