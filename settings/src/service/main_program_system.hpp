// What main_program.cpp asks of the system's half of main_program.hpp
// (posix_main_program.cpp, win32_main_program.cpp).
#pragma once

#include <system_error>

namespace corvane::settings {

// The system's "file not found" error, for a main program that is nowhere.
std::error_code program_not_found_error();

}  // namespace corvane::settings
