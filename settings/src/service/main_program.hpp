// Running the main program `corvane` with two arguments (for example "service",
// "status") and reading its answer. The settings program learns the service's state and
// controls it only this way.
//
// The program is corvane (corvane.exe on Windows) in the settings program's own folder
// when it is there, else the first one in an absolute folder of PATH; the current
// folder is never searched. It runs without a console window and is waited for.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "process/run_process.hpp"

namespace corvane::settings {

// Success: the output trimmed. Failure: the first line of the output that begins with
// "Error", else the whole output trimmed, or "could not run corvane: {system text}".
using ProgramAnswer = std::expected<std::string, std::string>;

// Where the main program is looked for.
struct MainProgramSearch {
  std::optional<std::filesystem::path> own_folder;  // the running program's folder
  std::optional<std::string> path_variable;         // PATH
};

// This process's folder and PATH.
MainProgramSearch current_main_program_search();

// "corvane.exe" on Windows, "corvane" elsewhere.
std::string_view main_program_file_name();

// Whether the main program runs as the Corvane service on this system (Windows): its
// state is asked for and its buttons are shown. Elsewhere corvane runs as `corvane
// run` and there is no service.
bool has_windows_service();

std::optional<std::filesystem::path> locate_main_program(const MainProgramSearch& search);

ProgramAnswer run_main_program(std::string_view first, std::string_view second);
ProgramAnswer run_main_program(const MainProgramSearch& search, std::string_view first, std::string_view second);

// The answer of a run that ended: standard output followed by standard error (each
// decoded as UTF-8, invalid bytes replaced); exit code 0 is success.
ProgramAnswer answer_of(const ProcessOutput& output);

}  // namespace corvane::settings
