// The service card's buttons: "Install service" while the service is not installed,
// "Restart" and "Stop" while it runs, "Start" otherwise; none where there is no Windows
// service (each could only fail). Each runs `corvane service ...` and reports the
// outcome in the bottom bar.
#pragma once

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// The buttons' total width, for laying them out from the right edge.
float service_buttons_width(const SettingsApp& app);

// Draws the buttons from the cursor on; a click runs its command in this frame.
void service_buttons(SettingsApp& app, const Host& host);

}  // namespace corvane::settings
