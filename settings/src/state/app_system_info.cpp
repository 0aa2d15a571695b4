/*
 * Passes on what the state already holds without refreshing it, so the rows are as old as the last
 * load or status refresh.
 */
#include "state/app_system_info.hpp"

namespace corvane::settings {

std::vector<SystemInfoRow> collect_app_system_info(const SettingsApp& app, const SystemSources& sources) {
  const auto& fingerprint = app.status.own_fingerprint;
  return collect_system_info(app.paths, app.is_server ? "Server" : "Client", app.form_name,
                             fingerprint ? *fingerprint : fingerprint.error(), app.status.service, sources);
}

}  // namespace corvane::settings
