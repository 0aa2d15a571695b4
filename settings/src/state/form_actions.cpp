#include "state/form_actions.hpp"

#include <span>
#include <system_error>

#include "corvane/core/atomic_file.hpp"
#include "document/config_writer.hpp"
#include "document/form_config.hpp"
#include "document/validation.hpp"
#include "os_error.hpp"
#include "paths.hpp"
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

std::string form_config_text(const SettingsApp& app) {
  return write_config_toml(form_to_config(app)).value_or(std::string());
}

bool has_unsaved_changes(const SettingsApp& app) { return form_config_text(app) != app.saved_text; }

void save_form(SettingsApp& app) {
  const ConfigProblems problems = validate_config(app);
  if (!problems.errors.empty()) {
    app.status_message = StatusMessage{false, joined(problems.errors)};
    return;
  }
  Config config = form_to_config(app);
  auto text = write_config_toml(config);
  if (!text) {
    app.status_message = StatusMessage{false, "Could not write the configuration: " + text.error()};
    return;
  }
  const fs::path& path = app.paths.config_file;
  std::error_code ignored;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  const auto bytes = std::as_bytes(std::span(*text));
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (std::error_code ec = write_file_atomically(path, data, FileAccess::Normal)) {
    app.status_message = StatusMessage{false, "Could not save " + display_path(path) + ": " + os_error_text(ec)};
    return;
  }
  app.saved_text = std::move(*text);
  app.config = std::move(config);
  app.load_error.reset();
  app.status_message = StatusMessage{true, app.paths.machine_wide
                                               ? "Saved. The Corvane service applies the change within a few seconds."
                                               : "Saved. Click Restart Corvane on the Overview page to apply it."};
}

void revert_form(SettingsApp& app, const LoadEnvironment& env) {
  AppSettings kept = app.app_settings;
  SettingsApp fresh = load_app_state(app.paths, env);
  fresh.app_settings = std::move(kept);
  app = std::move(fresh);
}

void revert_form(SettingsApp& app) { revert_form(app, system_load_environment()); }

void dismiss_message(SettingsApp& app) { app.status_message.reset(); }

}  // namespace corvane::settings
