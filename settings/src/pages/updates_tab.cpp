#include "pages/updates_tab.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/colors.hpp"
#include "app/fonts.hpp"
#include "app/layout.hpp"
#include "app/navigation.hpp"
#include "app/theme.hpp"
#include "app/widgets.hpp"
#include "corvane/core/version.hpp"
#include "corvane/proto/utf8.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/desktop_open.hpp"
#include "updates/installer_download.hpp"
#include "updates/update_check.hpp"
#include "updates/update_source.hpp"

namespace corvane::settings {
namespace {

constexpr const char* CHECK_LABEL = "\u27F3  Check for updates";
constexpr float SOURCE_FIELD_WIDTH = 380;

// The version heading with the status line under it, and the check button beside them.
void update_status_row(SettingsApp& app, const Host& host) {
  float button = 0;
  {
    ScopedFont bold(Face::Bold, BODY_SIZE);  // the primary button's font
    button = ui::button_width(CHECK_LABEL);
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float column = std::max(120.0f, ui::available_width() - button - spacing);
  const float top = ImGui::GetCursorScreenPos().y;
  ImGui::BeginGroup();
  {
    ui::ScopedWidth width(column);
    ui::section_heading(fmt::format("Corvane {}", APP_VERSION));
    ui::muted_label(update_status_text(app));
  }
  ImGui::EndGroup();
  const float column_height = ImGui::GetItemRectSize().y;
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, top + std::max(0.0f, (column_height - WIDGET_HEIGHT) / 2)));
  if (ui::primary_button(!app.update_job, CHECK_LABEL)) start_update_check(app, host.feed_policy);
}

// "Update source", the field and "Apply".
void update_source_field(SettingsApp& app) {
  ui::row_label("Update source");
  const float apply = ui::button_width("Apply");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float field = std::min(SOURCE_FIELD_WIDTH, std::max(80.0f, ui::available_width() - apply - spacing));
  const std::string hint(DEFAULT_UPDATES_URL);
  const float top = ImGui::GetCursorScreenPos().y;
  ui::text_field("##Update source", app.update_source_text, field, hint.c_str());
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));  // level with the field
  if (ui::button("Apply", update_source_changed(app))) {
    const std::string_view typed = utf8::trim_white_space(app.update_source_text);
    app.app_settings.updates_url =
        typed.empty() ? std::nullopt : std::optional<std::string>(std::string(typed));
    (void)save_app_settings(app.app_settings, app.paths.config_file);
  }
}

void updates_section(SettingsApp& app, const Host& host) {
  update_status_row(app, host);
  if (app.update_job) ui::busy_bar("##checking");
  ui::add_space(6);
  bool automatic = app.app_settings.check_automatically;
  if (ui::checkbox("Check for updates automatically when Corvane Settings opens (once a day)", automatic)) {
    app.app_settings.check_automatically = automatic;
    (void)save_app_settings(app.app_settings, app.paths.config_file);
  }
  update_source_field(app);
  ui::muted_label(
      "Updates are read from releases.json in this folder. Installers are checked against their SHA-256 before "
      "they run.");
}

// The buttons under the chosen release, or the running download and its outcome.
void download_part(SettingsApp& app, const Release& chosen, const Host& host) {
  if (app.download_job) {
    const DownloadFrame frame = poll_installer_download(app);
    if (frame.running) ui::progress_bar("##download", frame.progress);
    if (frame.close_window && host.close_window) host.close_window();
    return;
  }
  if (ui::primary_button(true, "Download and install " + chosen.version)) {
    start_installer_download(app, chosen, host.installer_policy);
  }
  ui::same_line_if_fits(ui::button_width("Release page"));
  if (ui::button("Release page")) open_release_page(app, chosen);
  if (app.kept_installer) {
    ui::same_line_if_fits(ui::button_width("Open installer folder"));
    if (ui::button("Open installer folder")) open_kept_installer_folder(app);
  }
#ifndef _WIN32
  ui::muted_label(
      "Windows installers cannot be started on this system: the installer is downloaded, checked against its "
      "SHA-256 and kept in a folder you can open.");
#endif
}

}  // namespace

std::string update_status_text(const SettingsApp& app) {
  if (app.update_job) return "Checking for updates\u2026";
  if (!app.update_result) {
    if (!app.app_settings.last_check) return "Not checked yet.";
    return fmt::format("Last checked {}.", *app.app_settings.last_check);
  }
  if (!app.update_result->has_value()) return app.update_result->error();
  const std::size_t n = (*app.update_result)->size();
  if (n == 0) return "Corvane is up to date.";
  return fmt::format("{} newer version{} available.", n, n == 1 ? " is" : "s are");
}

bool update_source_changed(const SettingsApp& app) {
  return utf8::trim_white_space(app.update_source_text) != effective_updates_url(app.app_settings);
}

void update_result_section(SettingsApp& app, const std::vector<Release>& releases, const Host& host) {
  ui::text(fmt::format("Corvane {} is available", releases.front().version), color::accent, Face::Bold, 15);
  if (releases.size() > 1) {
    for (std::size_t i = 0; i < releases.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ui::radio(fmt::format("{}   {}", releases[i].version, releases[i].released), i == app.selected_release)) {
        app.selected_release = i;
      }
      ImGui::PopID();
    }
  }
  const Release& chosen = releases[std::min(app.selected_release, releases.size() - 1)];
  if (!chosen.notes.empty()) ui::text(chosen.notes, color::text, Face::Regular, BODY_SIZE, true);
  ui::add_space(6);
  download_part(app, chosen, host);
}

void draw_updates_tab(SettingsApp& app, const Host& host) {
  ui::tab_title("Updates");
  {
    ui::SectionCard card;
    updates_section(app, host);
  }
  if (update_available(app)) {
    const std::vector<Release> releases = **app.update_result;  // the card may replace the result
    ui::SectionCard card(ui::SectionCard::Look::Accent);
    update_result_section(app, releases, host);
  }
}

}  // namespace corvane::settings
