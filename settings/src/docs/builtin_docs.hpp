// The user guide that the settings program carries: Markdown in the subset that
// parse_docs reads, shown on the Documentation page and written out by
// "Open as Markdown".
#pragma once

#include <string_view>

namespace corvane::settings {

extern const std::string_view BUILTIN_DOCS;

}  // namespace corvane::settings
