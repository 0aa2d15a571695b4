// What the Pairing page of a client does with the server probe: "Get it from the
// server" starts it, the frame update takes its result, and "It matches, use it"
// adopts the fetched fingerprint into the form.
#pragma once

#include <string>
#include <string_view>

#include "state/settings_app.hpp"

namespace corvane::settings {

// "Get it from the server" is enabled: no probe runs and the form's server
// address is not blank.
bool can_start_server_probe(const SettingsApp& app);

// Starts the probe on a thread of its own with the identity folder, this
// computer's name as typed and the server address trimmed; keeps its slot in
// `probe_job` and clears `probe_result`. Returns at once. Does nothing (false)
// while the button is disabled; a thread that cannot be started leaves its reason
// as the probe's result.
bool start_server_probe(SettingsApp& app);

// Once per frame: a finished probe's result replaces `probe_result` and the slot
// is dropped.
void take_probe_result(SettingsApp& app);

// "It matches, use it": the fetched fingerprint replaces the form's server
// fingerprint and the result is cleared. Nothing happens without a fetched
// fingerprint.
void adopt_probe_fingerprint(SettingsApp& app);

// The note shown under the button when the probe failed: "Could not reach the
// server: {error}", or the identity failure as it is (the server was never asked).
std::string probe_failure_note(std::string_view error);

}  // namespace corvane::settings
