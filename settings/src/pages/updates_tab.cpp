#include "pages/updates_tab.hpp"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "corvane/core/version.hpp"
#include "corvane/proto/utf8.hpp"
#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/navigation.hpp"
#include "gui/shown_text.hpp"
#include "gui/theme.hpp"
#include "gui/widgets.hpp"
#include "layout/text_fit.hpp"
#include "state/desktop_open.hpp"
#include "state/update_actions.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/installer_download.hpp"
#include "updates/installer_file.hpp"
#include "updates/shown_text.hpp"
#include "updates/update_check.hpp"
#include "updates/update_source.hpp"

namespace corvane::settings {
namespace {

constexpr const char* CHECK_LABEL = "\u27F3  Check for updates";
constexpr float SOURCE_FIELD_WIDTH = 380;
constexpr float BAR_HEIGHT = 18;  // the height of ui::busy_bar and ui::progress_bar
constexpr std::string_view NO_SOURCE =
    "No update source is set. Enter its address under Update source and click Apply to check for updates.";
constexpr std::string_view SOURCE_HINT = "https://\u2026/updates/ (the address of an update source)";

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
  // Without a source a check could only say so again: the status line beside it says why.
  const bool have_source = !effective_updates_url(app).empty();
  if (ui::primary_button(!app.update_job && have_source, CHECK_LABEL)) start_update_check(app, host.feed_policy);
  if (!have_source) ui::tooltip_on_hover("Enter an update source below and click Apply first.");
}

// "Update source", the field and "Apply".
void update_source_field(SettingsApp& app) {
  ui::row_label("Update source");
  const float apply = ui::button_width("Apply");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float field = std::min(SOURCE_FIELD_WIDTH, std::max(80.0f, ui::available_width() - apply - spacing));
  // The build's source when it names one; else what to enter.
  const std::string hint = app.builtin_updates_url.empty() ? std::string(SOURCE_HINT) : app.builtin_updates_url;
  const float top = ImGui::GetCursorScreenPos().y;
  ui::text_field("##Update source", app.update_source_text, field, hint.c_str());
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));  // level with the field
  if (ui::button("Apply", update_source_changed(app))) {
    const std::string_view typed = utf8::trim_white_space(app.update_source_text);
    app.app_settings.updates_url = typed.empty() ? std::nullopt : std::optional<std::string>(std::string(typed));
    (void)save_app_settings(app.app_settings, app.paths.config_file);
  }
}

// A bar across the row with "Cancel" at its right end, level with the bar's middle; true
// when "Cancel" was clicked.
bool bar_with_cancel(const char* cancel_label, const std::function<void()>& draw_bar) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float width = ui::available_width();
  const float cancel = ui::button_width("Cancel");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (WIDGET_HEIGHT - BAR_HEIGHT) / 2));
  {
    ui::ScopedWidth bar(std::max(40.0f, width - cancel - spacing));
    draw_bar();
  }
  ImGui::SetCursorScreenPos(ImVec2(row.x + std::max(40.0f + spacing, width - cancel), row.y));
  return ui::button(cancel_label);
}

void updates_section(SettingsApp& app, const Host& host) {
  update_status_row(app, host);
  if (app.update_job && bar_with_cancel("Cancel##check", [] { ui::busy_bar("##checking"); })) cancel_update_check(app);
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

// `prefix` + `text` + `suffix`, with `text` cut short (ending in "…") so that the whole
// measures at most `width` by `measure`.
std::string fitted(std::string_view prefix, std::string_view text, std::string_view suffix, float width,
                   const std::function<float(std::string_view)>& measure) {
  const auto whole = [&](std::string_view part) {
    return measure(std::string(prefix) + std::string(part) + std::string(suffix));
  };
  return std::string(prefix) + shorten_to_width(text, width, whole) + std::string(suffix);
}

// The release the card shows as `chosen`, taken from the check's list when it is
// still there (a click earlier in the frame may have started a new check).
const Release* listed_release(const SettingsApp& app, const ShownRelease& chosen) {
  if (!app.update_result || !app.update_result->has_value()) return nullptr;
  const std::vector<Release>& releases = **app.update_result;
  return chosen.index < releases.size() ? &releases[chosen.index] : nullptr;
}

// The buttons under the chosen release, or the running download and its outcome.
void download_part(SettingsApp& app, const ShownRelease& chosen, const Host& host) {
  if (app.download_job) {
    const DownloadFrame frame = poll_installer_download(app);
    if (frame.running && bar_with_cancel("Cancel##download", [&] { ui::progress_bar("##download", frame.progress); }))
      cancel_installer_download(app);
    if (frame.close_window && host.close_window) host.close_window();
    return;
  }
  std::string label;
  {
    ScopedFont bold(Face::Bold, BODY_SIZE);  // the primary button's font
    label = fitted(download_button_prefix(can_start_installers()), chosen.version, "", ui::available_width(),
                   [](std::string_view l) { return ui::button_width(l); });
  }
  if (ui::primary_button(true, label)) {
    if (const Release* release = listed_release(app, chosen))
      start_installer_download(app, *release, host.installer_policy);
  }
  ui::same_line_if_fits(ui::button_width("Release page"));
  if (ui::button("Release page")) {
    if (const Release* release = listed_release(app, chosen)) open_release_page(app, *release);
  }
  if (app.kept_installer) {
    ui::same_line_if_fits(ui::button_width("Open installer folder"));
    if (ui::button("Open installer folder")) open_kept_installer_folder(app);
    ui::status_dot_label(color::success, kept_installer_text(*app.kept_installer));
  }
  if (!can_start_installers()) {
    ui::muted_label(
        "Windows installers cannot be started on this system: the installer is downloaded, checked against its "
        "SHA-256 and kept in a folder you can open.");
  }
}

}  // namespace

std::string update_status_text(const SettingsApp& app) {
  if (app.update_job) return "Checking for updates\u2026";
  // The check button is disabled without a source: this says why, whatever came before.
  if (effective_updates_url(app).empty()) return std::string(NO_SOURCE);
  if (!app.update_result) {
    if (!app.app_settings.last_check) return "Not checked yet.";
    return fmt::format("Last checked {}.", *app.app_settings.last_check);
  }
  if (!app.update_result->has_value()) return one_line(app.update_result->error(), SHOWN_ERROR_BYTES);
  const std::size_t n = (*app.update_result)->size();
  if (n == 0) return "Corvane is up to date.";
  return fmt::format("{} newer version{} available.", n, n == 1 ? " is" : "s are");
}

std::string_view download_button_prefix(bool can_start) {
  return can_start ? "Download and install " : "Download installer ";
}

std::string kept_installer_text(const std::filesystem::path& installer) {
  return fmt::format("Downloaded and checked against its SHA-256: {}", display_path(installer));
}

bool update_source_changed(const SettingsApp& app) {
  return utf8::trim_white_space(app.update_source_text) != effective_updates_url(app);
}

void update_result_section(SettingsApp& app, const std::vector<ShownRelease>& releases, std::size_t listed,
                           const Host& host) {
  const auto measure = [](std::string_view t) {
    return ui::shown_width(ImGui::GetFont(), ImGui::GetFontSize(), t, BaseDirection::LeftToRight);
  };
  {
    ScopedFont heading(Face::Bold, 15);
    const std::string text =
        fitted("Corvane ", releases.front().version, " is available", ui::available_width(), measure);
    ui::text(text, color::accent, Face::Bold, 15);
  }
  if (listed > 1) {
    // One line a release: beside its radio (a circle a line high and a gap), a version
    // and date too wide for the card are cut short.
    const float label_width =
        ui::available_width() - ImGui::GetTextLineHeight() - 6 - ImGui::GetStyle().ItemInnerSpacing.x;
    for (const ShownRelease& r : releases) {
      ImGui::PushID(static_cast<int>(r.index));
      const std::string label = fitted("", fmt::format("{}   {}", r.version, r.released), "", label_width, measure);
      if (ui::radio(label, r.index == app.selected_release)) {
        app.selected_release = r.index;
      }
      ImGui::PopID();
    }
    if (listed > releases.size()) {
      const std::size_t more = listed - releases.size();
      ui::muted_label(fmt::format("{} older version{} not listed.", more, more == 1 ? " is" : "s are"));
    }
  }
  const ShownRelease& chosen = releases[std::min(app.selected_release, releases.size() - 1)];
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
    // The newest releases with their texts bounded (the card may replace the result).
    const std::vector<ShownRelease> releases = shown_releases(**app.update_result);
    const std::size_t listed = (*app.update_result)->size();
    ui::SectionCard card(ui::SectionCard::Look::Accent);
    update_result_section(app, releases, listed, host);
  }
}

}  // namespace corvane::settings
