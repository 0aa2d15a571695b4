// The Screen layout page's changes to the form: adding a computer by name under
// the canvas, removing the selected one, and what the card of the selected
// computer's monitors shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/core/screens_json.hpp"
#include "layout/canvas_style.hpp"

namespace corvane::settings {

// The name "＋ Add computer" adds: the name field `typed` trimmed of white space;
// none (the button is disabled) when that is empty or a cell of `grid` already
// carries exactly that name.
std::optional<std::string> computer_to_add(std::string_view typed, const std::vector<ScreenPos>& grid);

// "＋ Add computer": places the name at the first free cell of the grid (on a full
// grid, at free_cell_beyond), gives it an empty trusted-client row when no row has
// that name, and empties the field. With no free cell at all nothing changes and the
// field keeps its text. True when added.
bool add_computer(std::string& typed, ServerConfig& server);

// The first free cell around the area in which free_layout_slot searches, ring after
// ring out to what the canvas grows to (canvas_geometry.hpp); none when all are taken.
std::optional<std::pair<std::int32_t, std::int32_t>> free_cell_beyond(const std::vector<ScreenPos>& grid);

// Why "＋ Add computer" cannot add the name in the field, shown beside it: no free cell
// is left. None when it can, or when the field holds no name to add.
std::optional<std::string> add_computer_refusal(std::string_view typed, const std::vector<ScreenPos>& grid);

// The computer "Remove '{}'" removes: the selected one, unless that is this
// computer (`own_name`, the form's name); none when the button is not shown.
std::optional<std::string> removable_computer(const std::optional<std::string>& selected, std::string_view own_name);

// "Remove 'laptop'".
std::string remove_button_label(std::string_view name);

// "Remove '{}'": every grid cell of the selected computer goes and the selection
// is cleared; its trusted-client row stays. Nothing happens for this computer.
void remove_selected_computer(std::optional<std::string>& selected, std::string_view own_name,
                              std::vector<ScreenPos>& grid);

// The card of the selected computer's monitors.
struct MonitorCard {
  std::string heading;             // "laptop's monitors"
  std::vector<Monitor> monitors;   // empty: nothing reported yet, only the note is shown
  MonitorColours colours;          // for the miniature: accent on this computer, dark on others
  std::vector<std::string> lines;  // one per monitor, as in the square's tooltip
  std::string note;                // the closing muted text
};

// `status` is the status map's entry for the selected name, or null.
MonitorCard monitor_card(std::string_view selected, std::string_view own_name, const MachineScreens* status);

}  // namespace corvane::settings
