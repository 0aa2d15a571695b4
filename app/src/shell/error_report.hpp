// The report written to standard error when the program ends with an error value.
#pragma once

#include <string>

#include "corvane/core/error.hpp"

namespace corvane {

// "Error: {message}", then for causes an empty line, "Caused by:" and the causes
// (one: indented by four blanks; several: numbered from 0, right-aligned in five
// characters). Further lines of a multi-line message are indented to match.
// Ends with a line feed.
std::string format_error_report(const Error& error);

}  // namespace corvane
