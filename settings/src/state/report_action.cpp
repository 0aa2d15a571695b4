/*
 * Gathers the rows, formats them and writes the file, then opens its folder only if writing
 * succeeded.
 */
#include "state/report_action.hpp"

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "corvane/host/os_error.hpp"
#include "state/app_system_info.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

void write_diagnostics_report(SettingsApp& app) { write_diagnostics_report(app, default_report_environment()); }

void write_diagnostics_report(SettingsApp& app, const ReportEnvironment& env) {
  const auto rows = collect_app_system_info(app, env.sources);
  // Taken once, so the report's text and the file writer get the same stamp.
  const std::string stamp = report_stamp(env.now());
  const std::string text = diagnostics_report_text(rows, app.paths, stamp);

  // value_or evaluates its argument first, so temp_folder() is called even when there is a desktop
  // folder.
  const fs::path folder = env.desktop_folder().value_or(env.temp_folder());
  fs::path file;
  // write_report_file receives `file` to fill in, and both messages name that path.
  if (const auto ec = write_report_file(folder, stamp, text, file)) {
    app.status_message =
        StatusMessage{false, fmt::format("Could not write {}: {}", display_path(file), os_error_text(ec))};
    return;
  }
  env.open_folder(folder);
  app.status_message = StatusMessage{true, fmt::format("Diagnostics report saved to {}", display_path(file))};
}

}  // namespace corvane::settings
