// The searchable form of a documentation block: its kind and fields written out, as
// the Documentation page's search matches against them.
#pragma once

#include <string>
#include <string_view>

#include "docs/doc_block.hpp"

namespace corvane::settings {

// The kind's name: "Heading", "Para", "List", "Quote", "Code" or "Table".
std::string_view doc_kind_name(const DocBlock& block);

// The kind's name, "(", the fields separated by ", ", ")": the level in decimal, the
// ordered flag as true or false, each text in double quotes (with \" \\ \n \r \t and
// \u{hex} for other control characters), lists of texts in square brackets. For
// example Heading(2, "Quick start"), List(false, ["a", "b"]), Table([["A", "B"]]).
std::string searchable_form(const DocBlock& block);

}  // namespace corvane::settings
