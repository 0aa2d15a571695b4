// Text forms that the readers' messages (configuration, update feed, status file) show
// for values found in a document: quoted strings with escapes and floating-point
// numbers.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The text between double quotes, with \0 \t \r \n \\ \" escaped and every other
// control, format, separator, unassigned or combining character written as
// \u{hex}; all other characters stay as they are (a malformed UTF-8 sequence
// shows as U+FFFD).
std::string debug_quoted(std::string_view text);

// The shortest decimal form that reads back as `value`, never in exponent
// notation, with ".0" added when it has no decimal point ("71.0", "0.1",
// "-0.0"); "NaN", "inf" and "-inf" for the non-finite values.
std::string float_text(double value);

// True for a character (above U+007F) that `debug_quoted` writes as \u{hex}.
bool needs_unicode_escape(char32_t c);

}  // namespace corvane
