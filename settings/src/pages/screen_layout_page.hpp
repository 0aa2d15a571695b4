// The Screen layout page of a server: the layout canvas with the row that adds a
// computer by name and removes the selected one, the monitors the selected computer
// reported, and tips. It edits the form's grid and trusted clients only; saving
// writes them, with the links derived from the grid.
#pragma once

#include <string_view>

#include "corvane/core/screens_json.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// The page's cards below its heading and description.
void draw_screen_layout_page(SettingsApp& app);

// The canvas, then the add row.
void screen_layout_editor_section(SettingsApp& app);
// The name field, "＋ Add computer", and "Remove '{}'" for a selected computer other
// than this one.
void add_computer_row(SettingsApp& app);
// "{}'s monitors": their miniature, one line per monitor and a note; or, before the
// computer reported any, only the note that they appear once it connects. `status`
// is the status map's entry for `selected`, or null.
void own_monitors_section(std::string_view selected, std::string_view own_name, const MachineScreens* status);
void screen_layout_tips();

}  // namespace corvane::settings
