// Loading the machine identity from the data folder, with the fingerprint.txt side file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "corvane/core/error.hpp"
#include "corvane/net/identity.hpp"

namespace corvane {

// Loads (or creates) the identity in {resolve_data_dir}/identity for `machine_name`.
// With a forced data folder it then writes fingerprint.txt there.
Result<Identity> load_identity(std::string_view machine_name);

// Writes "{fingerprint}\r\n" to fingerprint.txt in the forced data folder, creating or
// replacing it whole at once. Does nothing without a forced folder; write failures
// are ignored.
void write_fingerprint_file(const std::optional<std::filesystem::path>& forced, std::string_view fingerprint);

}  // namespace corvane
