// The release card's two links to the desktop: the release page in the browser (https
// only) and the folder of an installer that was kept.
#pragma once

#include "state/settings_app.hpp"

namespace corvane::settings {

// Opens the release's page in the web browser when its address is https; otherwise
// opens nothing and says so in the status message.
void open_release_page(SettingsApp& app, const Release& release);

// Shows the folder of `kept_installer` in the file manager (nothing when none is kept).
void open_kept_installer_folder(const SettingsApp& app);

}  // namespace corvane::settings
