// The bottom bar, shown while there is something to save, to fix or to report: the
// validation errors that block saving, then one row with the message (or the
// unsaved-changes reminder) on the left and the save bar at the right end.
#pragma once

#include "document/validation.hpp"
#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// Whether the bar is shown: unsaved changes, a message, or errors.
bool bottom_bar_shown(const SettingsApp& app, const ConfigProblems& problems, bool dirty);

// The bar's height for `width` points, margins included (error lines and the
// message wrap).
float bottom_bar_height(const SettingsApp& app, const ConfigProblems& problems, bool dirty, float width);

// Draws the bar's content (inside its margins).
void draw_bottom_bar(const ConfigProblems& problems, SettingsApp& app, bool dirty, const Host& host);

// "Save", "Revert" and, when nothing is unsaved and a message is shown, "Dismiss",
// laid out from the right edge leftwards; a click takes effect in this frame.
void save_bar(SettingsApp& app, bool dirty, const Host& host);

}  // namespace corvane::settings
