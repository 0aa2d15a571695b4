/*
 * Moves one probe through the app's state: a start leaves a shared slot in `probe_job`, a later
 * take turns it into `probe_result`, and adopting moves the fingerprint on into the form. A set
 * `probe_job` means a probe is running and blocks another start.
 */
#include "pairing/probe_actions.hpp"

#include "corvane/proto/utf8.hpp"

#include <exception>
#include <thread>

#include "pairing/server_probe.hpp"

namespace corvane::settings {

bool can_start_server_probe(const SettingsApp& app) {
  return !app.probe_job && !utf8::trim_white_space(app.form_server_address).empty();
}

bool start_server_probe(SettingsApp& app) {
  if (!can_start_server_probe(app)) return false;
  ProbeRequest request{app.paths.identity_dir, app.form_name,
                       std::string(utf8::trim_white_space(app.form_server_address))};
  auto slot = std::make_shared<JobSlot<ProbeResult>>();
  app.probe_result.reset();
  try {
    std::thread(server_probe_worker, std::move(request), slot).detach();
  } catch (const std::exception& e) {
    // `probe_job` is still unset here, so the button stays enabled for another try.
    app.probe_result = std::unexpected(std::string(e.what()));
    return false;
  }
  // Set only once the thread exists: a slot nobody fills would keep the button disabled.
  app.probe_job = std::move(slot);
  return true;
}

void take_probe_result(SettingsApp& app) {
  if (!app.probe_job) return;
  if (auto result = app.probe_job->take_result()) {
    app.probe_result = std::move(*result);
    app.probe_job.reset();
  }
}

void adopt_probe_fingerprint(SettingsApp& app) {
  if (!app.probe_result || !app.probe_result->has_value()) return;
  app.form_server_fingerprint = std::move(**app.probe_result);
  app.probe_result.reset();
}

std::string probe_failure_note(std::string_view error) {
  if (error.starts_with(IDENTITY_FAILURE)) return std::string(error);
  return "Could not reach the server: " + std::string(error);
}

}  // namespace corvane::settings
