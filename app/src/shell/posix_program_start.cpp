/*
 * Copies argv into strings of its own; POSIX streams need no binary mode.
 */
#include "shell/program_start.hpp"

namespace corvane {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void use_binary_standard_output() {}

}  // namespace corvane
