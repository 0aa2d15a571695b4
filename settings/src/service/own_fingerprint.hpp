// This computer's certificate fingerprint, as the settings program shows it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "paths/paths.hpp"

namespace corvane::settings {

// The trimmed text of fingerprint.txt (machine-wide layout) when it is readable and not
// blank; otherwise the fingerprint of the identity in `identity_dir`, which is created
// for `machine_name` when missing. Error: "could not read identity: {cause}".
std::expected<std::string, std::string> read_own_fingerprint(const Paths& paths, std::string_view machine_name);

}  // namespace corvane::settings
