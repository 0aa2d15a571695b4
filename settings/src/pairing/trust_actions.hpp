// "Trust" beside a computer that tried to connect, on a server's Pairing page:
// the fingerprint goes into the trusted clients under the name typed beside it,
// and the computer gets a place on the layout grid when it has none.
#pragma once

#include <string>

#include "state/settings_app.hpp"

namespace corvane::settings {

// "Trust" is enabled: the name typed beside `fingerprint` (in `trust_names`) is
// not blank.
bool can_trust(const SettingsApp& app, const std::string& fingerprint);

// "Trust", with n the typed name trimmed: the first trusted row named exactly n
// takes the fingerprint (else the row {n, fingerprint} is appended), and when no
// grid cell is named n one is added at the first free cell (none when the grid is
// full). The typed name stays. Does nothing (false) while the button is disabled.
bool trust_computer(SettingsApp& app, const std::string& fingerprint);

}  // namespace corvane::settings
