// The system information rows for the computer the application state describes: its
// role, name as typed, fingerprint (or why it could not be read) and service state.
#pragma once

#include <vector>

#include "state/settings_app.hpp"
#include "system/system_info.hpp"

namespace corvane::settings {

std::vector<SystemInfoRow> collect_app_system_info(const SettingsApp& app, const SystemSources& sources);

}  // namespace corvane::settings
