// The Updates tab of the Settings page: the running version and the state of the
// update check with its button, the automatic-check box, the update source with
// "Apply", and, while newer releases are known, the release card with the download.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gui/host.hpp"
#include "state/settings_app.hpp"
#include "updates/shown_text.hpp"

namespace corvane::settings {

// The tab: its title, the settings and status card, and the release card while the
// last check found at least one newer release.
void draw_updates_tab(SettingsApp& app, const Host& host);

// The status line under the version: "Checking for updates…" while a check runs,
// "No update source is set." and what to do while there is none (the check button is
// disabled then), "Not checked yet.", "Last checked {}.", "Corvane is up to date.",
// "{n} newer version(s) ... available." or the check's error text (on one line,
// bounded).
std::string update_status_text(const SettingsApp& app);

// The download button's words before the version, saying what it does here: "Download
// and install " where installers can be started, else "Download installer ".
std::string_view download_button_prefix(bool can_start);

// The release card's line under a kept installer: where it is, and that it matched its
// published SHA-256.
std::string kept_installer_text(const std::filesystem::path& installer);

// "Apply" is offered while the source field, trimmed, differs from the source in use.
bool update_source_changed(const SettingsApp& app);

// The release card's content for `releases` (the newest of the `listed` ones, at
// least one, texts bounded): the newest version, a radio per release when there are
// several (and how many older ones are not listed), the chosen one's notes, and its
// download with its progress, "Cancel" and the outcome.
void update_result_section(SettingsApp& app, const std::vector<ShownRelease>& releases, std::size_t listed,
                           const Host& host);

}  // namespace corvane::settings
