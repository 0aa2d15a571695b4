// What the status refresh reads out of the main program's log: its last lines, which
// computers are connected, and which ones the server turned away. Only whole lines of
// the main program's own form count:
//
//   2026-01-05T09:12:03.481220Z  INFO corvane::server: client 'laptop' connected from ...
//   <time, 27 characters> <level, 5> <target>: <message>
//
// with the message one of the fixed texts below (a count of repeats, " (repeated N
// more times)", may follow it). A text that a peer chose (a received file's name, a
// server's name) never starts a message, and inside a message it cannot close a quote
// (the main program writes its quotes as \'), so it cannot make a line of this form.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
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

// A line of the main program's log, split; nothing when the line is not of its form.
struct LogLine {
  std::string_view level;    // "TRACE", "DEBUG", " INFO", " WARN", "ERROR"
  std::string_view target;   // "corvane::server", ...
  std::string_view message;  // without a count of repeats
};
std::optional<LogLine> parse_log_line(std::string_view line);

// The connection flags the lines of `log_tail` leave, in order of first appearance
// (INFO lines unless said otherwise; NAME is the text between the quotes):
//   corvane::server  "server 'NAME' listening on ..."        -> every flag so far false
//   corvane::server  "client 'NAME' connected from ..."      -> that client true
//   corvane::server  "client 'NAME' disconnected" [": ..."]  -> that client false
//   corvane::client  "connected to server 'NAME'"            -> that server true
//   corvane::client  WARN "connection error: ...", or
//                    "disconnected; reconnecting"            -> every flag so far false
// Every other line, and every line not of the main program's form, is passed over.
std::vector<ConnectionFlag> connection_flags(std::string_view log_tail);

// The 64-digit fingerprints of the corvane::server WARN lines "rejected unknown client
// with fingerprint {64 hexadecimal digits}..." in `log_text`, once each in order of
// first appearance, without those equal (ignoring ASCII case) to a trusted row's
// fingerprint as typed.
std::vector<std::string> rejected_fingerprints(std::string_view log_text, const std::vector<TrustedPeer>& trusted);

}  // namespace corvane::settings
