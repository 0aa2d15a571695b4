#include "gui/frame_update.hpp"

#include <imgui.h>

#include <algorithm>

#include "document/validation.hpp"
#include "gui/bottom_bar.hpp"
#include "gui/central_panel.hpp"
#include "gui/colors.hpp"
#include "gui/frame_requests.hpp"
#include "gui/layout.hpp"
#include "gui/logo.hpp"
#include "gui/navigation.hpp"
#include "pairing/probe_actions.hpp"
#include "state/form_actions.hpp"
#include "state/status_refresh.hpp"

namespace corvane::settings {
namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse;

// A panel: a fixed window with its fill and inner margin (x, y).
bool begin_panel(const char* name, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 margin) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  const bool open = ImGui::Begin(name, nullptr, PANEL_FLAGS);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  return open;
}

}  // namespace

std::chrono::milliseconds next_frame_delay(const SettingsApp& app) {
  return (app.probe_job || app.update_job || app.download_job) ? JOB_FRAME_DELAY : IDLE_FRAME_DELAY;
}

bool status_refresh_due(const SettingsApp& app, std::chrono::steady_clock::time_point now) {
  return !app.last_refresh || now - *app.last_refresh > STATUS_REFRESH_AGE;
}

std::chrono::milliseconds app_update(SettingsApp& app, const Host& host) {
  take_frame_request();  // only what this frame's widgets ask for counts
  // 1. Logo: tried again every frame until a texture exists.
  if (!app.logo_texture && host.make_texture) {
    if (auto pixels = decode_logo()) app.logo_texture = host.make_texture(*pixels);
  }
  // 2. Status.
  if (status_refresh_due(app, std::chrono::steady_clock::now())) refresh_status(app, host.main_program);
  // 3, 4. Job results.
  take_probe_result(app);
  if (app.update_job) {
    if (auto result = app.update_job->take_result()) {
      app.selected_release = 0;
      app.update_result = std::move(*result);
      app.update_job.reset();
    }
  }
  // 5. The next frame.
  const std::chrono::milliseconds delay = next_frame_delay(app);

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // 6. Navigation: 220 points, the full height; margins 10 left and right, 22 top, 16 bottom.
  if (begin_panel("##navigation", ImVec2(0, 0), ImVec2(NAVIGATION_WIDTH, display.y), color::navigation,
                  ImVec2(10, 16))) {
    ui::add_space(22 - 16);
    draw_navigation(app);
  }
  ImGui::End();

  // 7, 8. Unsaved changes and problems.
  const bool dirty = has_unsaved_changes(app);
  // A success message speaks of what was true before this edit ("Saved."): it goes.
  if (dirty && !app.form_was_dirty && app.status_message && app.status_message->ok) app.status_message.reset();
  app.form_was_dirty = dirty;
  const ConfigProblems problems = validate_config(form_of(app));

  // 9. Bottom bar, right of the navigation.
  const float right_width = std::max(0.0f, display.x - NAVIGATION_WIDTH);
  float bar_height = 0;
  if (bottom_bar_shown(app, problems, dirty)) {
    bar_height = std::min(display.y, bottom_bar_height(app, problems, dirty, right_width));
    if (begin_panel("##bottom", ImVec2(NAVIGATION_WIDTH, display.y - bar_height), ImVec2(right_width, bar_height),
                    color::white, ImVec2(28, 12))) {
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const ImVec2 p = ImGui::GetWindowPos();
      // The top border: a filled row one point high on whole pixels (a line would be
      // drawn between two pixel rows).
      dl->PushClipRect(p, ImVec2(p.x + right_width, p.y + bar_height), false);  // past the margins
      dl->AddRectFilled(p, ImVec2(p.x + right_width, p.y + 1), color::border);
      dl->PopClipRect();
      draw_bottom_bar(problems, app, dirty, host);
    }
    ImGui::End();
  }

  // 10. Central panel: what is left; margins 28 left and right, 24 top, 8 bottom.
  if (begin_panel("##central", ImVec2(NAVIGATION_WIDTH, 0), ImVec2(right_width, display.y - bar_height), color::page,
                  ImVec2(28, 8))) {
    ui::add_space(24 - 8);
    draw_central_panel(app, problems.warnings, host);
  }
  ImGui::End();
  if (const auto asked = take_frame_request()) return std::min(delay, *asked);
  return delay;
}

}  // namespace corvane::settings
