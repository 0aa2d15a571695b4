/*
 * Turns the service state into a list of buttons that is used twice, once to measure the row and
 * once to draw it. Both passes build the list the same way, so the measured width fits the drawn
 * row as long as the state does not change in between.
 */
#include "pages/service_buttons.hpp"

#include <imgui.h>

#include <string_view>
#include <vector>

#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/widgets.hpp"
#include "state/service_commands.hpp"

namespace corvane::settings {
namespace {

// The fields are views and own no text, so whatever they point to must outlive the button.
struct ServiceButton {
  std::string_view label;
  bool primary;
  std::string_view command;
  std::string_view success;
};

// Left to right (the card lays them out from its right edge: "Restart" ends up
// rightmost, "Stop" left of it).
std::vector<ServiceButton> buttons_for(std::string_view state) {
  switch (service_buttons_for(state)) {
    case ServiceButtons::Install:
      return {{"Install service", true, "install", SERVICE_INSTALLED}};
    case ServiceButtons::RestartAndStop:
      return {{"Stop", false, "stop", SERVICE_STOPPED}, {"Restart", false, "restart", SERVICE_RESTARTED}};
    case ServiceButtons::Start:
      return {{"Start", true, "start", SERVICE_STARTED}};
  }
  return {};
}

// None where there is no Windows service: each could only fail.
std::vector<ServiceButton> buttons_for(const SettingsApp& app) {
  if (!app.windows_service) return {};
  return buttons_for(app.status.service);
}

}  // namespace

float service_buttons_width(const SettingsApp& app) {
  float w = 0;
  const std::vector<ServiceButton> buttons = buttons_for(app);
  for (const ServiceButton& b : buttons) {
    // Text width depends on the current font, so a primary label is measured in bold.
    ScopedFont f(b.primary ? Face::Bold : Face::Regular, BODY_SIZE);
    w += ui::button_width(b.label);
  }
  const auto n = buttons.size();
  // Two buttons have one gap between them. The size is unsigned, so without the test an empty list
  // would wrap around to a huge width.
  return w + (n > 1 ? static_cast<float>(n - 1) * ImGui::GetStyle().ItemSpacing.x : 0);
}

void service_buttons(SettingsApp& app, const Host& host) {
  const std::vector<ServiceButton> buttons = buttons_for(app);
  // Points into the list above, which must stay unchanged until the command has run.
  const ServiceButton* clicked = nullptr;
  bool first = true;
  for (const ServiceButton& b : buttons) {
    if (!first) ImGui::SameLine();
    first = false;
    const bool hit = b.primary ? ui::primary_button(true, b.label) : ui::button(b.label);
    if (hit) clicked = &b;
  }
  // Runs once the loop has drawn the whole row, so the command cannot disturb the buttons still to
  // come.
  if (clicked) run_service_command(app, host.main_program, "service", clicked->command, clicked->success);
}

}  // namespace corvane::settings
