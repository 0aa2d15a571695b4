// The main program on Linux: `corvane`, run as `corvane run`, without a service.
#include <cerrno>

#include "service/main_program.hpp"
#include "service/main_program_system.hpp"

namespace corvane::settings {

std::string_view main_program_file_name() { return "corvane"; }

bool has_windows_service() { return false; }

std::error_code program_not_found_error() { return {ENOENT, std::system_category()}; }

}  // namespace corvane::settings
