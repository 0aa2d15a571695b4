// The status refresh: rebuilds the snapshot of the running system from what `corvane`
// leaves behind (its log, screens.json, the identity, its run mark) and from `corvane
// service status`. Runs on the GUI thread and waits for the child process.
#pragma once

#include "service/main_program.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// Replaces the log tail (300 lines), the connection flags, the computers turned away
// (from the last 500 lines), the status-file machines (plus this computer with its
// own monitors when the file lacks them), the service state (empty where there is no
// Windows service, which is then not asked: whether `corvane run` runs instead) and,
// while it is an error, the own fingerprint; then sets `last_refresh`.
void refresh_status(SettingsApp& app);
void refresh_status(SettingsApp& app, const MainProgramSearch& search);

// Whether `corvane run` runs for the user of `paths` (its run mark).
CorvaneRun read_corvane_run(const Paths& paths);

// The state text of `service status`: the rest of its first line that begins with
// "Service:", trimmed ("unknown" without one), or the failure text.
std::string service_state_text(const ProgramAnswer& answer);

}  // namespace corvane::settings
