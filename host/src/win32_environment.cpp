/*
 * Reads environment variables through the wide-character call, so that values arrive as UTF-16.
 * Text goes through a strict conversion to UTF-8, while a path keeps the wide form; an unset
 * variable gives nothing.
 */
#include "corvane/host/environment.hpp"

#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "corvane/proto/utf16.hpp"

namespace corvane {
namespace {

// The value as the system holds it, or null when the variable is unset.
const wchar_t* wide_value(const char* name) {
  const std::string_view ascii(name);
  // Each char is widened by itself, which is right only for ASCII names.
  const std::wstring wide(ascii.begin(), ascii.end());
  return _wgetenv(wide.c_str());
}

}  // namespace

// The cast from wchar_t to char16_t below relies on both having the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::optional<std::string> environment_text(const char* name) {
  const wchar_t* value = wide_value(name);
  if (value == nullptr) return std::nullopt;
  return utf16::to_utf8_strict(std::u16string_view(reinterpret_cast<const char16_t*>(value), std::wcslen(value)));
}

std::optional<std::filesystem::path> environment_path(const char* name) {
  const wchar_t* value = wide_value(name);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace corvane
