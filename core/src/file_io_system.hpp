// What file_io.cpp asks of the system's half of file_io.hpp (posix_file_io.cpp,
// win32_file_io.cpp).
#pragma once

#include <system_error>

namespace corvane {

// Whether creating a file failed because an entry of that name exists.
bool is_exists_error(const std::error_code& ec);

}  // namespace corvane
