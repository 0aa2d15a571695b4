// Full Unicode lower-casing, as the documentation search compares texts.
#pragma once

#include <string>
#include <string_view>

namespace corvane::settings {

// Every character of `text` replaced by its full lower-case mapping from the Unicode
// Character Database: one character for most ('Ä' -> 'ä', 'Ж' -> 'ж', 'ẞ' -> 'ß'),
// several where the data says so ('İ' -> "i̇"), and capital sigma as final sigma 'ς'
// at the end of a word, else 'σ'. Characters without a mapping and ill-formed bytes
// are kept unchanged.
std::string to_lower_unicode(std::string_view text);

}  // namespace corvane::settings
