// The main program on Windows: corvane.exe, with the Corvane service.
#include <windows.h>

#include "service/main_program.hpp"
#include "service/main_program_system.hpp"

namespace corvane::settings {

std::string_view main_program_file_name() { return "corvane.exe"; }

bool has_windows_service() { return true; }

std::error_code program_not_found_error() { return {ERROR_FILE_NOT_FOUND, std::system_category()}; }

}  // namespace corvane::settings
