/*
 * Compares, saves or discards the form, which form_to_config turns into a Config on the basis of
 * app.config. The result is measured against saved_config, which a successful save sets together
 * with saved_text. Reverting replaces the whole state by a fresh load.
 */
#include "state/form_actions.hpp"

#include <system_error>

#include "corvane/core/config_writer.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/host/os_error.hpp"
#include "document/form_config.hpp"
#include "document/validation.hpp"
#include "paths/save_file.hpp"
#include "state/load_app_state.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

}  // namespace

std::string_view saved_text_for(const SettingsApp& app) {
  // Tested before the layout, because both other texts speak of a service or its restart button.
  if (!app.windows_service) return SAVED_RUN_AGAIN;
  return app.paths.machine_wide ? SAVED_SERVICE_APPLIES : SAVED_RESTART;
}

std::string form_config_text(const SettingsApp& app) {
  return write_config_toml(form_to_config(app.config, form_of(app))).value_or(std::string());
}

// The texts differ exactly when the Configs do: equal Configs give equal texts, and
// the text read back gives the Config again. A form that cannot be written has the
// empty text.
bool has_unsaved_changes(const SettingsApp& app) {
  const Config form = form_to_config(app.config, form_of(app));
  if (app.saved_config) return form != *app.saved_config;
  // With nothing saved yet, a form that can be written counts as unsaved even when untouched.
  return can_write_config(form);
}

void save_form(SettingsApp& app) {
  const ConfigProblems problems = validate_config(form_of(app));
  if (!problems.errors.empty()) {
    app.status_message = StatusMessage{false, joined(problems.errors)};
    return;
  }
  Config config = form_to_config(app.config, form_of(app));
  auto text = write_config_toml(config);
  if (!text) {
    app.status_message = StatusMessage{false, "Could not write the configuration: " + text.error()};
    return;
  }
  const fs::path& path = app.paths.config_file;
  if (std::error_code ec = save_file(path, *text)) {
    app.status_message = StatusMessage{false, "Could not save " + display_path(path) + ": " + os_error_text(ec)};
    return;
  }
  // Reached only after the file is written, so a failed save leaves the state's configuration,
  // saved text and load error as they were.
  app.saved_text = std::move(*text);
  // Copied here and moved on the next line; the other order would store a moved-from Config.
  app.saved_config = config;
  app.config = std::move(config);
  app.load_error.reset();
  app.status_message = StatusMessage{true, std::string(saved_text_for(app))};
}

void revert_form(SettingsApp& app, const LoadEnvironment& env) {
  // Copied out first because the assignment below replaces every field, including the page, the
  // message and last_refresh.
  AppSettings kept = app.app_settings;
  SettingsApp fresh = load_app_state(app.paths, env);
  fresh.app_settings = std::move(kept);
  app = std::move(fresh);
}

void revert_form(SettingsApp& app) { revert_form(app, system_load_environment()); }

void dismiss_message(SettingsApp& app) { app.status_message.reset(); }

}  // namespace corvane::settings
