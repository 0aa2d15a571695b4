// The per-frame update: keeps the state current (logo texture, status snapshot, job
// results), lays out the navigation panel (220 points, left), the bottom bar (only
// while there are unsaved changes, a message or errors) and the central panel, and
// says when the next frame is due.
#pragma once

#include <chrono>

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

inline constexpr std::chrono::milliseconds JOB_FRAME_DELAY{100};
inline constexpr std::chrono::milliseconds IDLE_FRAME_DELAY{3000};
inline constexpr std::chrono::milliseconds STATUS_REFRESH_AGE{3000};
inline constexpr float NAVIGATION_WIDTH = 220;

// 100 ms while a probe, update check or download runs, else 3 s.
std::chrono::milliseconds next_frame_delay(const SettingsApp& app);

// Whether the status snapshot is due: never refreshed, or more than 3 s old.
bool status_refresh_due(const SettingsApp& app, std::chrono::steady_clock::time_point now);

// One frame, between ImGui::NewFrame() and ImGui::Render(), on the GUI thread.
// Returns the delay until the next frame is due without input.
std::chrono::milliseconds app_update(SettingsApp& app, const Host& host);

}  // namespace corvane::settings
