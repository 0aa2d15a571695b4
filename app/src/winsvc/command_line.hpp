// The two command lines of the service: the one registered with the service manager
// and the one that starts the worker in the console session.
#pragma once

#include <string>
#include <string_view>

namespace corvane::winsvc {

// The program path and "service" and "run", each quoted by the runtime's rules
// (append_windows_argument) and joined with single blanks: C:\Tools\corvane.exe stays
// bare, a path with a blank is enclosed in double quotes.
std::string service_command_line(std::string_view program);

// "\"{program}\" --data-dir \"{data_dir}\" --log-file \"{log_file}\" run": the paths in
// double quotes as they are (a Windows path holds no double quote).
std::string worker_command_line(std::string_view program, std::string_view data_dir, std::string_view log_file);

}  // namespace corvane::winsvc
