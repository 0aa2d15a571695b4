/*
 * Builds a SettingsApp in steps that depend on each other: the configuration is read or defaulted,
 * the form is made from it, and the fingerprint, app settings and desktop data follow. The form is
 * then converted back to give the baseline for unsaved changes. The automatic update check comes
 * last, because its steps are handed the state built so far. Optional steps of the environment are
 * tested before they are called, but computer_name is called untested whenever defaults are
 * needed.
 */
#include "state/load_app_state.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "corvane/core/config_defaults.hpp"
#include "corvane/core/config_writer.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/host/config_loading.hpp"
#include "corvane/proto/utf8.hpp"
#include "document/form_config.hpp"
#include "document/layout_grid.hpp"
#include "service/own_fingerprint.hpp"
#include "state/update_actions.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/update_source.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOAD_ERROR =
    "The existing configuration could not be read and will be replaced when you save: ";

// Leaves app.config filled on every path, with the file's content or with defaults named after
// this computer, so make_form can rely on it.
void load_config(SettingsApp& app, const LoadEnvironment& env) {
  // As the main program reads it: a regular file of at most MAX_CONFIG_BYTES, so a FIFO
  // or a device never holds the window up.
  auto text = read_regular_file(app.paths.config_file, MAX_CONFIG_BYTES);
  // UTF-8 is checked before parsing, so parse_config is handed valid text only.
  if (!text || !utf8::is_valid(*text)) {
    app.config = default_config_for(env.computer_name());
    // Something is there that the main program refuses too: say so before a save
    // replaces it.
    if (!text && text.error() == FileReadErrc::TooLarge) {
      app.load_error =
          fmt::format("{}larger than {} bytes, the most a configuration file may hold", LOAD_ERROR, MAX_CONFIG_BYTES);
    } else if (!text && text.error() == FileReadErrc::NotRegular) {
      app.load_error = fmt::format("{}it is not a regular file", LOAD_ERROR);
    }
    return;
  }
  auto parsed = parse_config(*text);
  if (parsed) {
    app.config = std::move(*parsed);
    return;
  }
  app.config = default_config_for(env.computer_name());
  app.load_error = fmt::format("{}{}", LOAD_ERROR, parsed.error().display());
}

bool has_name(const std::vector<ScreenPos>& grid, const std::string& name) {
  return std::any_of(grid.begin(), grid.end(), [&](const ScreenPos& p) { return p.name == name; });
}

void make_form(SettingsApp& app) {
  app.form_name = app.config.name;
  // The server role wins when both sections are present and also when neither is; only a file with
  // a client section alone gives a client.
  app.is_server = app.config.server.has_value() || !app.config.client.has_value();
  app.form_server = app.config.server ? clone_server_section(*app.config.server) : server_config_default();

  ServerConfig& form = app.form_server;
  // Must come before this computer is added: after that the grid is not empty, and the positions
  // held in the links would be ignored.
  if (form.screens.empty()) form.screens = grid_from_links(app.form_name, form.links);
  if (!has_name(form.screens, app.form_name)) {
    // Where it gains no link the file does not have.
    const auto [x, y] = isolated_layout_slot(form.screens);
    form.screens.push_back({app.form_name, x, y});
  }
  // With a grid of this computer, A and B and a trusted row for A, only B gains a row, with an
  // empty fingerprint. Running it again adds nothing, since rows are matched by name.
  for (const ScreenPos& p : form.screens) {
    if (p.name == app.form_name) continue;
    const bool has_row = std::any_of(form.trusted_clients.begin(), form.trusted_clients.end(),
                                     [&](const TrustedPeer& row) { return row.name == p.name; });
    if (!has_row) form.trusted_clients.push_back({p.name, ""});
  }

  if (app.config.client) {
    app.form_server_address = app.config.client->server;
    app.form_server_fingerprint = app.config.client->server_fingerprint;
  }
}

bool has_docs_flag(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--docs") != arguments.end();
}

}  // namespace

ServerConfig clone_server_section(const ServerConfig& server) { return server; }

SettingsApp load_app_state(Paths paths, const LoadEnvironment& env) {
  SettingsApp app;
  app.paths = std::move(paths);
  app.windows_service = env.windows_service;
  load_config(app, env);
  make_form(app);
  // Needs the name set by make_form, as a missing identity is created for it.
  app.status.own_fingerprint = read_own_fingerprint(app.paths, app.form_name);
  app.app_settings = load_app_settings(app.paths.config_file);
  if (env.default_updates_url) app.builtin_updates_url = env.default_updates_url();
  // An address the user has chosen goes before the built-in one, which must therefore be set
  // first.
  app.update_source_text = app.app_settings.updates_url ? *app.app_settings.updates_url : app.builtin_updates_url;
  app.page = has_docs_flag(env.arguments) ? Page::Documentation : Page::Overview;
  app.settings_tab = SettingsTab::General;
  if (env.builtin_docs) app.doc_blocks = env.builtin_docs();
  if (env.monitors) app.own_monitors = env.monitors();

  std::error_code ec;
  // Without a file both saved fields stay empty, and has_unsaved_changes then reports any form
  // that can be written as unsaved.
  if (fs::exists(app.paths.config_file, ec) && !ec) {
    // The baseline is the form converted back, not the file's own text. The grid places and
    // trusted rows that make_form added are thus part of it and do not show up as edits right
    // after loading.
    Config saved = form_to_config(app.config, form_of(app));
    // Both saved fields are set only if the text could be written, which keeps them in step.
    if (auto text = write_config_toml(saved)) {
      app.saved_text = std::move(*text);
      app.saved_config = std::move(saved);
    }
  }

  // The date is taken in UTC, so the day changes at the same moment in every time zone.
  const std::string today = utc_date(env.now ? env.now() : std::chrono::system_clock::now());
  const std::string source = env.effective_updates_url ? env.effective_updates_url(app) : std::string();
  if (env.start_update_check && auto_check_due(app.app_settings, today, source)) env.start_update_check(app);
  return app;
}

SettingsApp load_app_state(Paths paths) { return load_app_state(std::move(paths), system_load_environment()); }

}  // namespace corvane::settings
