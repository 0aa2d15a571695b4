// Handing a web address or a folder to the desktop, for the release card: the release
// page in the browser (https only) and the folder of an installer that was kept.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_app.hpp"

namespace corvane::settings {

// Starts `program` (a full path) with `arguments`, without a console window and
// without waiting for it; the system's text when it cannot be started.
std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments);

// Opens the release's page in the web browser when its address is https; otherwise
// opens nothing and says so in the status message.
void open_release_page(SettingsApp& app, const Release& release);

// Shows the folder of `kept_installer` in the file manager (nothing when none is kept).
void open_kept_installer_folder(const SettingsApp& app);

}  // namespace corvane::settings
