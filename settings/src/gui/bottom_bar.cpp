/*
 * Draws the form's errors above a row that holds a message on the left and the buttons on the
 * right. The set of buttons fixes their width, which fixes the room for the message, its wrapping
 * and so the height of the row. bottom_bar_height predicts that height before drawing, so its
 * measurements must stay in step with draw_bottom_bar.
 */
#include "gui/bottom_bar.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/theme.hpp"
#include "gui/widgets.hpp"
#include "state/form_actions.hpp"

namespace corvane::settings {
namespace {

// Only bottom_bar_height uses the margins; draw_bottom_bar takes the width available to it, so the
// surrounding padding has to agree with them.
constexpr float MARGIN_X = 28;
constexpr float MARGIN_Y = 12;

std::string error_line(const std::string& error) { return "\u26A0  " + error; }

// The save bar's buttons from left to right (it is laid out from the right edge).
std::vector<const char*> save_bar_labels(const SettingsApp& app, bool dirty) {
  std::vector<const char*> labels;
  // While there are unsaved changes a message has no Dismiss button.
  if (!dirty && app.status_message) labels.push_back("Dismiss");
  labels.push_back("Revert");
  labels.push_back("Save");
  return labels;
}

// Counts one spacing per button, one more than the gaps between them: three buttons of 80 with a
// spacing of 8 give 264, though they cover 256.
float save_bar_width(const SettingsApp& app, bool dirty) {
  float w = 0;
  for (const char* l : save_bar_labels(app, dirty)) {
    ScopedFont f(std::string_view(l) == "Save" ? Face::Bold : Face::Regular, BODY_SIZE);  // "Save" is strong
    w += ui::button_width(l) + ImGui::GetStyle().ItemSpacing.x;
  }
  return w;
}

// The width left for the message beside the buttons.
float message_width(const SettingsApp& app, bool dirty, float row_width) {
  // A row of 500 beside buttons counted as 264 leaves 220; a row of 300 would leave 20 and gets
  // the minimum of 60.
  return std::max(60.0f, row_width - save_bar_width(app, dirty) - 16);
}

}  // namespace

bool bottom_bar_shown(const SettingsApp& app, const ConfigProblems& problems, bool dirty) {
  return dirty || app.status_message.has_value() || !problems.errors.empty();
}

float bottom_bar_height(const SettingsApp& app, const ConfigProblems& problems, bool dirty, float width) {
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // ImGui takes a wrap width of zero or less as no wrapping, so a very narrow window is held at 1.
  const float wrap = std::max(1.0f, width - 2 * MARGIN_X);
  float h = 2 * MARGIN_Y;
  ScopedFont body(Face::Regular, BODY_SIZE);
  for (const std::string& e : problems.errors) {
    const std::string line = error_line(e);
    h += ImGui::CalcTextSize(line.c_str(), nullptr, false, wrap).y + spacing;
  }
  // The row never gets lower than a button; a message that wraps to more than that makes it grow.
  float row = WIDGET_HEIGHT;
  if (app.status_message) {
    const std::string& m = app.status_message->text;
    row = std::max(row, ImGui::CalcTextSize(m.c_str(), nullptr, false, message_width(app, dirty, wrap)).y);
  }
  return h + row;
}

void draw_bottom_bar(const ConfigProblems& problems, SettingsApp& app, bool dirty, const Host& host) {
  for (const std::string& e : problems.errors) ui::text(error_line(e), color::error, Face::Regular, BODY_SIZE, true);

  // bottom_bar_row: the message or the reminder, vertically centred on the buttons.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_width = ui::available_width();
  const float text_width = message_width(app, dirty, row_width);
  float text_height = ImGui::GetTextLineHeight();
  if (app.status_message) {
    const std::string& m = app.status_message->text;
    text_height = ImGui::CalcTextSize(m.c_str(), nullptr, false, text_width).y;
  }
  const float row_height = std::max(WIDGET_HEIGHT, text_height);
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (row_height - text_height) / 2));
  {
    ui::ScopedWidth limit(text_width);
    // A status message takes the place of the reminder even when the form is dirty; with errors
    // alone this side stays empty.
    if (app.status_message) {
      ui::text(app.status_message->text, app.status_message->ok ? color::success : color::error, Face::Regular,
               BODY_SIZE, true);
    } else if (dirty) {
      ui::text("You have unsaved changes.", color::muted);
    }
  }
  // Adds back the surplus spacing of save_bar_width, so the last button ends exactly at the row's
  // right edge.
  ImGui::SetCursorScreenPos(ImVec2(row.x + row_width - save_bar_width(app, dirty) + ImGui::GetStyle().ItemSpacing.x,
                                   row.y + (row_height - WIDGET_HEIGHT) / 2));
  save_bar(app, dirty, host);
  ImGui::EndGroup();
}

void save_bar(SettingsApp& app, bool dirty, const Host& host) {
  // Clicks are noted in the loop and acted on after it, so the form does not change while the row
  // is half drawn.
  bool save = false, revert = false, dismiss = false;
  bool first = true;
  for (const char* label : save_bar_labels(app, dirty)) {
    if (!first) ImGui::SameLine();
    first = false;
    const std::string_view l(label);
    if (l == "Save") save = ui::primary_button(dirty, l);
    if (l == "Revert") revert = ui::button(l, dirty);
    if (l == "Dismiss") dismiss = ui::button(l);
  }
  if (save) {
    save_form(app);
  } else if (revert) {
    revert_form(app, host.load_environment);
  } else if (dismiss) {
    dismiss_message(app);
  }
}

}  // namespace corvane::settings
