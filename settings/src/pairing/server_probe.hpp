// The server fingerprint probe: one TLS connection to the server the form names,
// without a pin, to read the fingerprint of the certificate the server presents.
// This computer's own certificate is presented, as the client role does, so a
// server that does not trust it yet turns it away after the handshake (and lists
// it among the computers that tried to connect).
//
// The probe runs on a thread of its own with its own single-threaded runtime and
// hands its result to the GUI thread through a job slot: the window never waits
// on the network.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "corvane/net/identity.hpp"
#include "jobs/job_slot.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// The port of the main program's server, used when the address names none.
inline constexpr std::uint16_t PROBE_DEFAULT_PORT = 24850;
// One deadline over name lookup, TCP connection and TLS handshake together.
inline constexpr std::chrono::seconds PROBE_DEADLINE{5};
// The result text when the deadline passes first.
inline constexpr std::string_view PROBE_TIMED_OUT = "timed out";
// How the result of a probe that could not use this computer's identity begins.
inline constexpr std::string_view IDENTITY_FAILURE = "Could not use this computer's identity folder";

// The address to connect to: ":24850" appended when `address` holds no ':' at all;
// otherwise `address` as it is (so an IPv6 literal without a port gets none).
std::string probe_address(std::string_view address);

// What the worker is given, copied and owned by it.
struct ProbeRequest {
  std::filesystem::path identity_dir;  // where cert.der and key.der are, or will be created
  std::string machine_name;            // this computer's name as typed, for a new identity
  std::string address;                 // the server's address, trimmed
};

// Connects to `address` ("host:port") presenting `identity`, accepts any server
// certificate, closes the connection at once (nothing is sent or read) and
// completes with the server's fingerprint. A failure completes with the network
// error's text ("io: ...", "tls: ..."); running past `deadline` with
// "timed out". When both are ready, the attempt's outcome wins. An attempt that the
// deadline overtakes is told to stop (a TCP connection still being made stops at
// once); one inside the TLS handshake ends with the runtime that runs it.
asio::awaitable<ProbeResult> probe_server_fingerprint(asio::any_io_executor executor, std::string address,
                                                      Identity identity,
                                                      std::chrono::steady_clock::duration deadline = PROBE_DEADLINE);

// The result text when this computer's identity cannot be loaded or created: the
// probe then never reaches the network.
//   "Could not use this computer's identity folder {folder}: {cause}"
std::string identity_failure_text(const std::filesystem::path& identity_dir, std::string_view cause);

// The body of the probe's thread: loads or creates this computer's identity, runs
// the probe on a runtime of its own and stores the result in `slot` (the
// fingerprint, or the text of what failed: identity_failure_text, or the network's
// failure), then ends the runtime, which closes whatever the probe left open.
void server_probe_worker(ProbeRequest request, SharedJobSlot<ProbeResult> slot);

}  // namespace corvane::settings
