// The texts of the two start-up log lines of the roles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// ["a", "b\\c"]: each argument in double quotes with backslashes and double quotes
// escaped, separated by ", " (ill-formed UTF-8 becomes U+FFFD).
std::string debug_list(const std::vector<std::string>& items);

// "Corvane 1.0.2602 starting (pid {}, {os} x86_64); args: [...]".
std::string startup_line(unsigned long pid, const std::vector<std::string>& args);

}  // namespace corvane
