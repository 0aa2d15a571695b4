// This computer's name, the default machine name of a new configuration.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvane::settings {

// The first that is available, trimmed of white space at both ends: COMPUTERNAME,
// the text of /etc/hostname, HOSTNAME, "my-computer". A set but empty COMPUTERNAME
// gives an empty name.
std::string computer_name();

// The same rule over given sources: `variable(name)` yields a variable's value (nothing
// when unset or not valid Unicode), `hostname_file()` the file's text (nothing when it
// cannot be read as UTF-8).
std::string computer_name_from(const std::function<std::optional<std::string>(const char*)>& variable,
                               const std::function<std::optional<std::string>()>& hostname_file);

}  // namespace corvane::settings
