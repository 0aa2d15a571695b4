/*
 * Draws the page anew each frame from the form's grid, the selection and the reported screens. The
 * editor card comes first and works on the selection and the grid, then the monitors card appears
 * if a computer is still selected, and the tips close the page. Within the editor, the canvas and
 * the add row run before the warnings are worked out, so the warnings describe the grid as those
 * two left it.
 */
#include "pages/screen_layout_page.hpp"

#include <imgui.h>

#include "corvane/proto/utf8.hpp"
#include "document/form_config.hpp"
#include "document/validation.hpp"
#include "gui/colors.hpp"
#include "gui/layout.hpp"
#include "gui/widgets.hpp"
#include "layout/canvas_style.hpp"
#include "layout/computer_list.hpp"
#include "pages/layout_canvas.hpp"

namespace corvane::settings {
namespace {

// Packs the four channels into the single integer that draw list calls take, in the channel order
// Dear ImGui is built with.
ImU32 im_colour(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The monitor card's drawing area and the inset the miniature keeps from its edge.
constexpr float MONITOR_BOX_WIDTH = 220, MONITOR_BOX_HEIGHT = 120, MONITOR_BOX_INSET = 10;

}  // namespace

void draw_screen_layout_page(SettingsApp& app) {
  {
    ui::SectionCard card;
    screen_layout_editor_section(app);
  }
  // Tested after the editor has run, so a selection it clears hides this card in the same frame.
  // The test also guards the dereferences below.
  if (app.selected_computer) {
    ui::SectionCard card;
    own_monitors_section(*app.selected_computer, app.form_name,
                         status_entry(app.status.screens, *app.selected_computer));
  }
  {
    ui::SectionCard card;
    screen_layout_tips();
  }
}

void screen_layout_editor_section(SettingsApp& app) {
  layout_canvas(app.form_server.screens, app.form_name, app.status.screens, app.selected_computer, app.dragged_computer,
                app.dragged_cell);
  ui::add_space(10);
  // Must stay ahead of the warnings: a computer added or removed by this row is then already
  // counted in them.
  add_computer_row(app);
  // Where the squares leave a computer out of the cursor's way, said where it is placed.
  const std::vector<std::string> warnings = layout_warnings(saved_grid(app.form_server.screens, app.form_name),
                                                            std::string(utf8::trim_white_space(app.form_name)));
  if (!warnings.empty()) ui::add_space(4);
  for (const std::string& warning : warnings) ui::colored_note(color::warning_fill, color::warning, warning);
}

void add_computer_row(SettingsApp& app) {
  // Enter in the field adds nothing: only the button does.
  ui::text_field("##new computer", app.new_computer_name, 220, "Client name, e.g. laptop");
  ImGui::SameLine();
  // Worked out after the field, so it judges the text as typed in this frame, and before the
  // button, so a click does not change the message until the next frame.
  const auto refusal = add_computer_refusal(app.new_computer_name, app.form_server.screens);
  // Both tests are needed: a name can yield no computer without there being a refusal to show, and
  // then the button is just disabled.
  const bool can_add = computer_to_add(app.new_computer_name, app.form_server.screens).has_value() && !refusal;
  if (ui::primary_button(can_add, "\uFF0B Add computer")) add_computer(app.new_computer_name, app.form_server);
  if (const auto removable = removable_computer(app.selected_computer, app.form_name)) {
    // Called only when a second button follows, since it would otherwise pull the refusal text up
    // onto this row.
    ImGui::SameLine();
    if (ui::secondary_button(remove_button_label(*removable)))
      remove_selected_computer(app.selected_computer, app.form_name, app.form_server.screens);
  }
  // Why the button does nothing, beside it.
  if (refusal) ui::text(*refusal, color::warning, Face::Regular, BODY_SIZE, true, BaseDirection::LeftToRight);
}

void own_monitors_section(std::string_view selected, std::string_view own_name, const MachineScreens* status) {
  const MonitorCard card = monitor_card(selected, own_name, status);
  ui::section_heading(card.heading);
  if (!card.monitors.empty()) {
    // Taken before the dummy item, which moves the cursor on. Draw list calls take up no layout
    // space, so the dummy is what keeps the lines below from landing on the miniature.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(MONITOR_BOX_WIDTH, MONITOR_BOX_HEIGHT));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(at, ImVec2(at.x + MONITOR_BOX_WIDTH, at.y + MONITOR_BOX_HEIGHT), color::page, 8);
    const RectF box{at.x, at.y, MONITOR_BOX_WIDTH, MONITOR_BOX_HEIGHT};
    // The inset of 10 on each side leaves 200 by 100 of the 220 by 120 box for the monitors.
    draw_machine_monitors(painter, box.inset(MONITOR_BOX_INSET), card.monitors, im_colour(card.colours.fill),
                          im_colour(card.colours.number));
    ui::add_space(12);
    for (const std::string& line : card.lines) ui::text(line);
    ui::add_space(4);
  }
  ui::muted_label(card.note);
}

void screen_layout_tips() {
  ui::section_heading("Tips");
  ui::muted_label("Each client's name must match the Name under Settings \u203A General on that computer.");
  ui::muted_label(
      "Each computer's monitors are detected automatically and drawn where its display settings put them. You "
      "place computers; to rearrange a computer's own monitors, use its display settings.");
  ui::muted_label("Press Scroll Lock to keep the keyboard and mouse on one computer; press it again to release.");
}

}  // namespace corvane::settings
