// Building the whole application state from the files on disk: at start and on
// "Revert". Never fails: missing or unreadable files give defaults; an existing
// configuration that does not parse gives the defaults and the note in `load_error`.
#pragma once

#include "corvane/core/config.hpp"
#include "paths/paths.hpp"
#include "state/load_environment.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// The configuration (or the defaults for this computer), the form made from it (the
// grid from the links when it has none, this computer added to the grid, an empty
// trusted row for every other grid computer without one), this computer's
// fingerprint (the identity is created when missing), settings-app.toml, the first
// page ("--docs": Documentation), the documentation, the monitors, the text that counts
// as saved (empty without a configuration file) and, once per UTC day, the automatic
// update check.
SettingsApp load_app_state(Paths paths, const LoadEnvironment& env);
SettingsApp load_app_state(Paths paths);

// A copy of the server section (texts, links, grid, trusted rows, lock key).
ServerConfig clone_server_section(const ServerConfig& server);

}  // namespace corvane::settings
