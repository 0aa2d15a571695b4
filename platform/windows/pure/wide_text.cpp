// Conversions between the system's UTF-16 and the program's UTF-8 (corvane/proto/utf16.hpp)
// in the forms the backend hands to and takes from the system.
#include "windows/pure/wide_text.hpp"

#include "corvane/proto/utf16.hpp"

namespace corvane::win {

std::string utf16_name_to_utf8(std::span<const char16_t> units) {
  std::size_t n = 0;
  while (n < units.size() && units[n] != 0) ++n;
  return utf16::to_utf8(std::u16string_view(units.data(), n));
}

std::u16string to_wide_nul(std::string_view text) {
  std::u16string out = utf16::from_utf8(text);
  out += u'\0';
  return out;
}

}  // namespace corvane::win
