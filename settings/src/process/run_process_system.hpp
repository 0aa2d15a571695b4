// What run_process.cpp's search of PATH asks of the system's half of run_process.hpp
// (posix_run_process.cpp, win32_run_process.cpp), which also starts the programs
// (run_process, start_process).
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::settings {

// What separates the folders of a PATH value: ':' (';' on Windows).
char path_list_separator();

// The folder one PATH entry names: the entry as it is (on Windows without the double
// quotes it may stand in).
std::string_view path_entry_folder(std::string_view entry);

// Whether `file` is a regular file this process may run (on Windows any regular file).
bool is_executable_file(const std::filesystem::path& file);

}  // namespace corvane::settings
