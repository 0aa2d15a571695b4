// Operating-system errors as program error values.
#pragma once

#include <string>
#include <system_error>

#include "corvane/core/error.hpp"
#include "corvane/core/file_io.hpp"

namespace corvane {

// "{system text} (os error {code})".
std::string os_error_text(const std::error_code& ec);

// An error value whose message is os_error_text(ec), without causes.
Error os_error(const std::error_code& ec);

}  // namespace corvane
