/*
 * Reads one environment variable and returns it as checked UTF-8, converting from UTF-16 on
 * Windows.
 */
#include "system/environment.hpp"

#include <cstdlib>
#include <string_view>

#include "utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane::settings {

std::optional<std::string> environment_text(const char* name) {
#ifdef _WIN32
  const std::string_view ascii(name);
  // Widens byte by byte, which is right only for ASCII names.
  const std::wstring wide(ascii.begin(), ascii.end());
  const wchar_t* value = _wgetenv(wide.c_str());
  if (value == nullptr) return std::nullopt;
  const int length = static_cast<int>(wcslen(value));
  // WideCharToMultiByte fails on a length of 0, which would make a set but empty variable look
  // unset.
  if (length == 0) return std::string();
  // The first call only measures. `length` leaves out the terminator, so `n` does too.
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;  // an unpaired surrogate
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value, length, out.data(), n, nullptr, nullptr);
  return out;
#else
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
#endif
}

}  // namespace corvane::settings
