// What the status refresh reads out of the main program's log: its last lines, which
// computers are connected, and which ones the server turned away. The markers are the
// texts `corvane` writes; a line's time and level prefix is not interpreted.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/config.hpp"
#include "service/service_status.hpp"

namespace corvane::settings {

// How much of the end of a log tail_lines reads at most.
inline constexpr std::size_t LOG_TAIL_MAX_BYTES = 4 * 1024 * 1024;

// The last `n` lines of the file (read from its end, at most LOG_TAIL_MAX_BYTES;
// invalid UTF-8 replaced), joined with line feeds, without a final one; "No log yet
// at {path}" when it cannot be read.
std::string tail_lines(const std::filesystem::path& file, std::size_t n);

// The text between the line's first and second single quote (to the end of the line
// without a second one); empty without any.
std::string quoted_name(std::string_view line);

// Sets the flag of the first entry named exactly `name`, or appends one.
void set_connection_flag(std::vector<ConnectionFlag>& flags, std::string_view name, bool connected);

// The connection flags the lines of `log_tail` leave, in order of first appearance:
//   "server '" + "listening on"                 -> every flag so far false
//   "client '" + "' connected"                  -> that client true
//   "client '" + "' disconnected"               -> that client false
//   "connected to server '"                     -> that server true
//   "connection error" / "disconnected; reconnecting" -> every flag so far false
// The first rule that matches a line applies.
std::vector<ConnectionFlag> connection_flags(std::string_view log_tail);

// The 64-digit fingerprints that follow "rejected unknown client with fingerprint " in
// `log_text`, once each in order of first appearance, without those equal (ignoring
// ASCII case) to a trusted row's fingerprint as typed.
std::vector<std::string> rejected_fingerprints(std::string_view log_text, const std::vector<TrustedPeer>& trusted);

}  // namespace corvane::settings
