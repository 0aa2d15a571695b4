/*
 * Starts the settings window: it resolves the file locations, fills the window options and hands
 * run_window a callback that builds the application once there is a window context. That callback
 * applies the theme, gathers the host services, loads the state and returns the function that
 * draws a frame. An error from the paths or the window becomes one line on standard error and exit
 * code 1.
 */
#include "gui/settings_main.hpp"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "gui/fonts.hpp"
#include "gui/frame_update.hpp"
#include "gui/logo.hpp"
#include "gui/theme.hpp"
#include "gui/widget_dump.hpp"
#include "gui/window_shell.hpp"
#include "paths/resolve_paths.hpp"
#include "state/load_app_state.hpp"
#include "state/report_action.hpp"
#include "system/diagnostics_report.hpp"
#include "system/display_scale.hpp"

namespace corvane::settings {

std::optional<std::filesystem::path> config_path_from_args(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--config") {
      // The first "--config" decides: "--config a --config b" gives a, and the value is taken as
      // it is, even if it looks like another option.
      if (i + 1 < args.size()) return path_from_utf8(args[i + 1]);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

namespace {

// The characters of the texts the first frame will show that are known before the
// window exists: the configuration (names, addresses, folders), the status file
// (computer names) and the paths. Small files: anything unreadable is left out.
ExtraGlyphs glyphs_of_known_texts(const Paths& paths) {
  constexpr std::size_t LIMIT = 1 << 20;
  std::vector<std::string> texts;
  if (auto config = read_regular_file(paths.config_file, LIMIT)) texts.push_back(std::move(*config));
  if (const auto status = status_file_path(paths)) {
    if (auto screens = read_regular_file(*status, LIMIT)) texts.push_back(std::move(*screens));
  }
  texts.push_back(display_path(paths.config_file));
  texts.push_back(display_path(paths.identity_dir));
  texts.push_back(display_path(paths.main_log_file));
  // The views point into `texts`, so they are made after the last push_back; a growing vector
  // would move the strings and leave views dangling.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  return glyphs_for_texts(views);
}

void report(const std::string& error) {
  const std::string line = "Error: " + error + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// create_app: the theme, then the state loaded from the files.
FrameFunction create_app(Paths paths, const SettingsOptions& options, const WindowContext& context) {
  apply_theme(ImGui::GetStyle());
  Host host;
  host.make_texture = context.make_texture;
  host.close_window = context.close;
  host.main_program = current_main_program_search();
  host.feed_policy.test_authorities = options.test_authorities;
  host.installer_policy.test_authorities = options.test_authorities;
  // Built from the feed policy, so the test authorities have to be in it before this call.
  host.load_environment = system_load_environment(host.feed_policy);
  host.diagnostics_report = [](SettingsApp& app) { write_diagnostics_report(app); };
  auto app = std::make_shared<SettingsApp>(load_app_state(std::move(paths), host.load_environment));
  std::shared_ptr<WidgetRegistry> widgets;
  if (const char* dump = std::getenv(WIDGET_DUMP_VARIABLE); dump && *dump) {
    widgets = std::make_shared<WidgetRegistry>();
    widgets->attach(ImGui::GetCurrentContext());
    dump_widgets_to(*widgets, path_from_utf8(dump));
  }
  // The frame function shares ownership of the state. It also holds `widgets`, which its body
  // never uses, so that the registry lives as long as frames are drawn; the pointer is null when
  // the dump variable is unset or empty.
  return [app, host, widgets] { return app_update(*app, host); };
}

}  // namespace

int settings_main(const std::vector<std::string>& args, const SettingsOptions& settings) {
  auto paths = resolve_paths(config_path_from_args(args));
  if (!paths) {
    report(paths.error());
    return 1;
  }
  WindowOptions options;
  options.title = "Corvane";
  options.app_name = "Corvane Settings";
  options.width = 1120;
  options.height = 740;
  options.min_width = 860;
  options.min_height = 540;
  options.icon = decode_logo();
  options.desktop_scale = desktop_scale_factor();
  // Reads the paths before run_window, whose callback moves them away.
  options.initial_glyphs = glyphs_of_known_texts(*paths);
  auto result = run_window(
      options, [&](const WindowContext& context) { return create_app(std::move(*paths), settings, context); });
  if (!result) {
    report(result.error());
    return 1;
  }
  return 0;
}

}  // namespace corvane::settings
