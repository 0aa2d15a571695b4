// The checks run on the form before it is saved, with the texts the window shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/form_config.hpp"

namespace corvane::settings {

struct ConfigProblems {
  std::vector<std::string> errors;    // any one blocks saving
  std::vector<std::string> warnings;  // shown on the Overview page
};

// True when `text`, with every ':' removed (nothing else: no trimming), is exactly 64
// ASCII hexadecimal digits of either case.
bool is_fingerprint(std::string_view text);

// What is wrong with where the computers stand on the grid (`own`: this computer's
// name as saved): "No computers are next to each other, ..." when two or more stand and
// none touch; otherwise one warning for each computer the cursor cannot reach from this
// one (unreachable_computers).
std::vector<std::string> layout_warnings(const std::vector<ScreenPos>& grid, const std::string& own);

// Server: the name, duplicate layout names, trusted fingerprints (errors); layout
// computers without a fingerprint, then layout_warnings (warnings).
// Client: the name and the server address (errors), the server fingerprint (an error
// when malformed, a warning when blank). Each list in the order found.
ConfigProblems validate_config(const FormView& form);

}  // namespace corvane::settings
