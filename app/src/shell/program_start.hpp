// What the entry asks of the system as the program starts. posix_program_start.cpp and
// win32_program_start.cpp are the two systems' halves.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The process's arguments, program name first. On Windows they are read as UTF-16 and
// passed on as UTF-8, so that paths outside the ANSI code page survive (a command
// line that cannot be read throws std::system_error); elsewhere argv unchanged.
std::vector<std::string> program_arguments(int argc, char** argv);

// Output bytes go out unchanged: a line ends with a line feed, as elsewhere (Windows:
// standard output and error in binary mode; elsewhere nothing to do).
void use_binary_standard_output();

}  // namespace corvane
