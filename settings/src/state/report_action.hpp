// The "Save diagnostics report" button's action on the state: the report of
// system/diagnostics_report.hpp written for the computer the state describes.
#pragma once

#include "state/settings_app.hpp"
#include "system/diagnostics_report.hpp"

namespace corvane::settings {

// Collects the rows anew, writes the report with write_report_file into the desktop
// folder (else the temporary folder), opens that folder and reports the outcome in
// `status_message`: "Diagnostics report saved to {}" or "Could not write {}: {}".
void write_diagnostics_report(SettingsApp& app, const ReportEnvironment& env);
void write_diagnostics_report(SettingsApp& app);

}  // namespace corvane::settings
