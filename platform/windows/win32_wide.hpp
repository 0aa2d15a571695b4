// UTF-16 helpers on top of the system-independent conversions.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "windows/pure/wide_text.hpp"

namespace corvane::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// A NUL-terminated writable UTF-16 copy of `utf8`.
inline std::wstring wide_nul(std::string_view utf8) {
  const std::u16string w = to_wide_nul(utf8);
  return std::wstring(w.begin(), w.end());
}

// The units of a fixed buffer up to the first NUL (all when there is none) as UTF-8.
inline std::string name_from_wide(std::span<const wchar_t> units) {
  std::u16string copy(units.begin(), units.end());
  return utf16_name_to_utf8(copy);
}

}  // namespace corvane::win
