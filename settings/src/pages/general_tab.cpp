/*
 * Draws the sections of the General tab, which work directly on the form and configuration held in
 * SettingsApp. The label functions turn a stored value into combo text and have an answer for
 * every input, so a preview is never blank. The combos write only when an entry is picked, which
 * lets values outside their lists survive. A name edit also reaches the layout squares, because
 * the canvas recognises this computer's square by its name.
 */
#include "pages/general_tab.hpp"

#include <imgui.h>

#include <algorithm>

#include "corvane/core/path_text.hpp"
#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/theme.hpp"
#include "gui/widgets.hpp"
#include "paths/open_shell.hpp"

namespace corvane::settings {

std::string_view lock_key_label(std::uint16_t usage) {
  for (const LockKeyChoice& k : LOCK_KEYS) {
    if (k.usage == usage) return k.label;
  }
  return "Custom";
}

std::string_view log_level_label(std::string_view level) {
  // A level such as "warn" also comes out as Normal. Both results view string constants, so the
  // returned view stays valid.
  return level == "debug" || level == "trace" ? LOG_DETAILED : LOG_NORMAL;
}

void rename_layout_squares(ServerConfig& server, std::string_view old_name, const std::string& new_name) {
  for (ScreenPos& s : server.screens) {
    if (s.name == old_name) s.name = new_name;
  }
}

namespace {

constexpr float FIELD_WIDTH = 260;

}  // namespace

void this_computer_section(SettingsApp& app) {
  ui::section_heading("This computer");
  ui::add_space(4);
  if (ui::radio("Server: share this computer's keyboard and mouse", app.is_server)) app.is_server = true;
  // Reads is_server after the first radio may have set it, so the two agree within the frame.
  if (ui::radio("Client: be controlled from another computer", !app.is_server)) app.is_server = false;
  ui::add_space(6);

  // computer_fields_grid: labels in the first column, 260-point fields in the second.
  const float column = ImGui::GetCursorScreenPos().x +
                       std::max({ImGui::CalcTextSize("Name").x, ImGui::CalcTextSize("Listen on").x,
                                 ImGui::CalcTextSize("Server address").x}) +
                       16;
  // The column comes from the widest of all three labels, although only two are drawn at a time,
  // so the fields do not shift when the role changes.
  ui::row_label("Name", column);
  // Copied first because the field edits form_name in place, and the squares can only be found by
  // the name they still carry. Changing "pc" to "pc1" renames them in the frame the field reports
  // it.
  const std::string old_name = app.form_name;
  if (ui::text_field("##Name", app.form_name, FIELD_WIDTH)) {
    rename_layout_squares(app.form_server, old_name, app.form_name);
  }
  // Switching the role only swaps the field shown; the other address keeps its value in the form.
  if (app.is_server) {
    ui::row_label("Listen on", column);
    ui::text_field("##Listen on", app.form_server.listen, FIELD_WIDTH);
    ui::tooltip_on_hover("0.0.0.0:24850 accepts clients on every network.");
  } else {
    ui::row_label("Server address", column);
    ui::text_field("##Server address", app.form_server_address, FIELD_WIDTH, "192.168.1.10 or desktop.local");
  }
}

void lock_key_section(SettingsApp& app) {
  ui::section_heading("Lock key");
  ui::muted_label(
      "Press it to keep the keyboard and mouse on the computer you are using. Press it again to release. "
      "Ctrl+Alt plus this key always brings them back to this computer.");
  // The combo needs a null-terminated string, which a string_view does not promise, hence the
  // copy.
  const std::string preview(lock_key_label(app.form_server.lock_key));
  if (ui::begin_combo("##lock", preview.c_str(), 200)) {
    // lock_key_choices: the four keys; a custom value stays until one is picked.
    for (const LockKeyChoice& k : LOCK_KEYS) {
      if (ui::selectable(k.label, app.form_server.lock_key == k.usage)) app.form_server.lock_key = k.usage;
    }
    // ImGui allows EndCombo only after the combo has opened, so it belongs inside the condition.
    ImGui::EndCombo();
  }
}

void logging_section(SettingsApp& app, const Host& host) {
  ui::section_heading("Logging");
  ui::muted_label(
      "Detailed logging records every focus change, screen change and connection event. Turn it on while you "
      "track down a problem, then send a diagnostics report.");
  // The entries are compared by label, not by level: with "trace" stored the detailed entry is
  // marked, and picking it replaces "trace" with "debug".
  const std::string preview(log_level_label(app.config.log.level));
  if (ui::begin_combo("##loglevel", preview.c_str(), FIELD_WIDTH)) {
    // log_level_choices: picking an entry writes "info" or "debug"; an untouched level stays.
    if (ui::selectable(LOG_NORMAL.data(), preview == LOG_NORMAL)) app.config.log.level = "info";
    // data() can serve as a C string here because the constant views a whole string literal.
    if (ui::selectable(LOG_DETAILED.data(), preview == LOG_DETAILED)) app.config.log.level = "debug";
    ImGui::EndCombo();
  }
  ui::add_space(6);
  // logging_buttons
  if (ui::button("Save diagnostics report", static_cast<bool>(host.diagnostics_report))) host.diagnostics_report(app);
  ImGui::SameLine();
  if (ui::button("Open log folder")) open_containing_folder(app.paths.main_log_file);
}

void config_file_section(SettingsApp& app) {
  ui::section_heading("Configuration file");
  // config_file_row: the path, and "Open folder" at the right end.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_width = ui::available_width();
  const float button = ui::button_width("Open folder");
  {
    // Lowers the 12-point text to the middle of the button's height; a WIDGET_HEIGHT of 28 would
    // give 8.
    const ImVec2 at(row.x, row.y + (WIDGET_HEIGHT - 12) / 2);
    ImGui::SetCursorScreenPos(at);
    // Keeps a long path 16 short of the button. The limit ends with the block, before the button
    // is placed.
    ui::ScopedWidth limit(row_width - button - 16);
    ui::text(display_path(app.paths.config_file), color::text, Face::Mono, 12, true);
  }
  // Placed from the saved row, because drawing the path has moved the cursor.
  ImGui::SetCursorScreenPos(ImVec2(row.x + row_width - button, row.y));
  if (ui::button("Open folder")) open_containing_folder(app.paths.config_file);
}

}  // namespace corvane::settings
