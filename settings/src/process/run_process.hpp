// Starting helper programs (corvane, reg, xdg-open, explorer, rundll32) by full path,
// never through a search that includes the current folder. On Windows the child gets
// no console window (CREATE_NO_WINDOW).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings {

struct ProcessOutput {
  int exit_code = 0;  // the exit status; 128 + the signal number for a killed child
  std::string out;    // standard output, as written
  std::string err;    // standard error, as written
};

// Runs `program` with `args` (argument 0 is the program's path), standard input empty,
// both output streams captured while it runs, and waits for it to end. Error: the
// system's text of why it could not be started.
std::expected<ProcessOutput, std::string> run_process(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args);

// Starts `program` with `args` and does not wait for it (nor look at it again).
// Error: the system's text of why it could not be started.
std::expected<void, std::string> start_process(const std::filesystem::path& program,
                                               const std::vector<std::string>& args);

// The first `file_name` that is an executable file in an absolute folder of
// `search_path` (a PATH value: ':' separated, ';' on Windows); relative and empty
// entries, which would mean the current folder, are skipped.
std::optional<std::filesystem::path> find_in_path(std::string_view file_name, std::string_view search_path);

// find_in_path over this process's PATH.
std::optional<std::filesystem::path> find_program(std::string_view file_name);

// The folder of the running program, when it can be told.
std::optional<std::filesystem::path> own_program_folder();

#ifdef _WIN32
// The command line CreateProcessW gets: each argument quoted so that the C runtime's
// rules (CommandLineToArgvW) give it back unchanged.
std::wstring windows_command_line(const std::vector<std::wstring>& args);
#endif

}  // namespace corvane::settings
