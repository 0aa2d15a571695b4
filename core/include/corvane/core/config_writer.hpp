// The text of corvane.toml as the settings program writes it (the reader is
// config.hpp's parse_config): a fixed two-line
// comment header, an empty line, then the document rebuilt from the Config alone
// (comments, key order and unknown keys of an earlier file are not kept).
//
// Table order: top level (name); [server] (listen, lock_key, and `links = []` /
// `trusted_clients = []` when empty); [[server.links]]; [[server.screens]] (nothing at
// all when empty); [[server.trusted_clients]]; [client]; [clipboard]; [files]; [log]
// only when the level is not exactly "info". Absent optional values write no line.
// Tables are separated by one empty line; the text ends with one line feed. The same
// Config always gives the same bytes. Pure: no files, no state.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "corvane/core/config.hpp"

namespace corvane {

inline constexpr std::string_view CONFIG_HEADER =
    "# Corvane configuration. Written by Corvane Settings; hand edits are kept\n"
    "# unless the settings app saves over them.\n"
    "\n";

// CONFIG_HEADER followed by the document, or one message: "path contains invalid
// UTF-8 characters" for a download_dir that is not valid UTF-8, "an error occurred
// when writing a value" for any other text that is not.
std::expected<std::string, std::string> write_config_toml(const Config& config);

// Whether write_config_toml gives a text for `config` (every text it writes is valid
// UTF-8), without writing one.
bool can_write_config(const Config& config);

// True only for exactly "info" (case-sensitive, untrimmed).
bool is_default_log_level(std::string_view level);

}  // namespace corvane
