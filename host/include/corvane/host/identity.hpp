// Loading the machine identity from the data folder, with the fingerprint.txt side file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "corvane/core/error.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/net/net_error.hpp"

namespace corvane {

// Loads (or creates) the identity in {resolve_data_dir}/identity for `machine_name`.
// With a forced data folder it then writes fingerprint.txt there. A failure names
// the folder and what to do: "cannot read this computer's identity in {}: remove
// cert.der and key.der there ..." or "cannot create this computer's identity in {}
// (the folder must be writable by this user)", over the system's text.
Result<Identity> load_identity(std::string_view machine_name);

// The folder that holds this computer's identity: "identity" in the data folder.
Result<std::filesystem::path> identity_dir();

// `error` (the TLS layer refusing this computer's own certificate or key) under a
// message that says the identity is damaged and which files to remove.
Error damaged_identity_error(const NetError& error);

// Writes "{fingerprint}\r\n" to fingerprint.txt in the forced data folder, creating or
// replacing it whole at once. Does nothing without a forced folder; write failures
// are ignored.
void write_fingerprint_file(const std::optional<std::filesystem::path>& forced, std::string_view fingerprint);

}  // namespace corvane
