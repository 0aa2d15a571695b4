// White space as Unicode defines it (the White_Space property), for names and
// addresses that users type.
#pragma once

#include <string_view>

namespace corvane {

// True for the 25 code points with the White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without Unicode white space at either end. Ill-formed UTF-8 is never
// taken for white space; the bytes in between are left as they are.
std::string_view trim_unicode_space(std::string_view text);
// `text` without Unicode white space at its end.
std::string_view trim_end_unicode_space(std::string_view text);

}  // namespace corvane
