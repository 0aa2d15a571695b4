// Conversions between the system's UTF-16 and the program's UTF-8.
// Plain functions without <windows.h>, built and tested on every platform.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvane::win {

// UTF-16 units up to the first NUL (all of them when there is none) as UTF-8;
// every unpaired surrogate becomes U+FFFD.
std::string utf16_name_to_utf8(std::span<const char16_t> units);
// UTF-8 as UTF-16 followed by one NUL unit; each malformed sequence becomes U+FFFD.
std::u16string to_wide_nul(std::string_view utf8);

}  // namespace corvane::win
