// The running program's command-line arguments.
#pragma once

#include <string>
#include <vector>

namespace corvane::settings {

// Every argument, the program's own path first, as UTF-8 (ill-formed parts replaced).
std::vector<std::string> process_arguments();

}  // namespace corvane::settings
