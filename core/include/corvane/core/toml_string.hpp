// How the settings program writes a text as a TOML string value: the most readable
// form that needs no escapes, else an escaped basic form.
//
//   C: a control character other than tab and line feed (U+0000-0008, U+000B-001F,
//      U+007F; carriage return counts)     N: a line feed     B: a backslash
//   D / S: the longest run of double / single quotes
//
//   not C, not N, not B, D = 0  ->  "basic"
//   not C, not N, S = 0         ->  'literal' (verbatim)
//   not C, not B, D <= 2        ->  """multi-line basic"""
//   not C, S <= 2               ->  '''multi-line literal''' (verbatim)
//   otherwise                   ->  multi-line basic when N, else basic, escaped
//
// Basic forms escape \b \t \n \f \r \" \\ and other control characters as \uXXXX;
// the multi-line basic form keeps line feeds and escapes a double quote only where
// it would be the third in a row. A multi-line form of a text with a line feed
// starts with a line feed after its opening delimiter (TOML drops that one).
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Appends `text` (valid UTF-8) as a TOML string value to `out`.
void append_toml_string(std::string& out, std::string_view text);

std::string toml_string(std::string_view text);

}  // namespace corvane
