// UTF-16 (the text of Windows) and UTF-8 (the program's text), converted in one place
// for every layer. Plain functions, built and tested on every system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::utf16 {

// UTF-16 as UTF-8; every unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::u16string_view units);
// UTF-16 as UTF-8; nothing when it holds an unpaired surrogate.
std::optional<std::string> to_utf8_strict(std::u16string_view units);

// UTF-8 as UTF-16; each malformed sequence (see utf8.hpp) becomes U+FFFD.
std::u16string from_utf8(std::string_view text);

}  // namespace corvane::utf16
