// The Latin-1 text of the X11 target STRING.
#pragma once

#include <string>
#include <string_view>

namespace corvane::x11 {

// Latin-1 bytes as UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

// UTF-8 as Latin-1: characters outside Latin-1 are transliterated where the C
// library knows a form ("€" as "EUR"), else written as '?'; each malformed
// byte becomes '?'.
std::string utf8_to_latin1(std::string_view utf8);

}  // namespace corvane::x11
