// Environment variables as UTF-8 text.
#pragma once

#include <optional>
#include <string>

namespace corvane::settings {

// The variable's value; nothing when it is unset or not valid Unicode.
std::optional<std::string> environment_text(const char* name);

}  // namespace corvane::settings
