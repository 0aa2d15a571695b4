#include "state/status_refresh.hpp"

#include "corvane/core/file_io.hpp"
#include "corvane/core/screens_json.hpp"
#include "corvane/core/text_lines.hpp"
#include "corvane/host/run_mark.hpp"
#include "corvane/proto/utf8.hpp"
#include "paths/resolve_paths.hpp"
#include "service/log_scan.hpp"
#include "service/own_fingerprint.hpp"

namespace corvane::settings {

namespace {

// The largest status file that is read: the main program bounds the monitors of every
// machine, so a real one stays far below.
constexpr std::size_t MAX_STATUS_FILE_BYTES = 4 * 1024 * 1024;

ScreensState read_status_file(const Paths& paths) {
  const auto path = status_file_path(paths);
  if (!path) return {};
  // Only a regular file: a FIFO or a device there never holds the window up.
  auto text = read_regular_file(*path, MAX_STATUS_FILE_BYTES);
  if (!text) return {};
  auto state = parse_screens_state(*text);
  return state ? std::move(*state) : ScreensState{};
}

}  // namespace

CorvaneRun read_corvane_run(const Paths& paths) {
  const auto mark = run_mark_path(paths);
  if (!mark) return {};
  const auto holder = mark_holder(*mark);
  if (!holder) return {};
  return {true, holder->process_id};
}

std::string service_state_text(const ProgramAnswer& answer) {
  if (!answer) return answer.error();
  constexpr std::string_view PREFIX = "Service:";
  for (const std::string_view line : split_lines(*answer)) {
    if (line.starts_with(PREFIX)) return std::string(utf8::trim_white_space(line.substr(PREFIX.size())));
  }
  return "unknown";
}

void refresh_status(SettingsApp& app, const MainProgramSearch& search) {
  ServiceStatus& status = app.status;
  status.log_tail = tail_lines(app.paths.main_log_file, 300);

  status.screens = read_status_file(app.paths);
  const auto own = status.screens.machines.find(app.form_name);
  if (own == status.screens.machines.end() || own->second.monitors.empty())
    merge_machine_screens(status.screens, app.form_name, true, app.own_monitors);

  status.tried_to_connect =
      rejected_fingerprints(tail_lines(app.paths.main_log_file, 500), app.form_server.trusted_clients);
  status.connected = connection_flags(status.log_tail);
  // Without the service there is nothing to ask: `corvane service status` could only fail.
  // The run mark tells whether `corvane run` runs instead.
  status.service = app.windows_service ? service_state_text(run_main_program(search, "service", "status")) : "";
  if (!app.windows_service) status.corvane_run = read_corvane_run(app.paths);
  if (!status.own_fingerprint) status.own_fingerprint = read_own_fingerprint(app.paths, app.form_name);
  app.last_refresh = std::chrono::steady_clock::now();
}

void refresh_status(SettingsApp& app) { refresh_status(app, current_main_program_search()); }

}  // namespace corvane::settings
