// The update check and the installer download as the window drives them: each started,
// cancelled and looked into on the state, whose job slots hold the running jobs.
//
//   start_update_check(app);                      // the check button, or the daily check at start
//   if (auto r = app.update_job->take_result()) ...   // the frame update
//   start_installer_download(app, chosen);        // the "Download and install" click
//   auto frame = poll_installer_download(app);    // every frame while the card is drawn
//   if (frame.running) progress_bar(frame.progress);
//   if (frame.close_window) close the window;
#pragma once

#include <filesystem>
#include <string>

#include "state/settings_app.hpp"
#include "updates/https_client.hpp"
#include "updates/installer_download.hpp"
#include "updates/update_check.hpp"

namespace corvane::settings {

// The source a check asks: the user's `updates_url` when present, else the build's.
std::string effective_updates_url(const SettingsApp& app);

// Starts a check of effective_updates_url on a new thread: `update_job` holds its
// slot, `update_result` is cleared, and `last_check` becomes today (UTC) and is saved
// to settings-app.toml (a failed save is ignored). Without a source, `update_result`
// becomes "No update source is set." and nothing else happens.
void start_update_check(SettingsApp& app, const HttpsPolicy& policy = HttpsPolicy::for_feed());

// "Cancel" while a check runs: its request ends (the thread notices within about a
// second), `update_job` is dropped and `update_result` says CHECK_CANCELLED.
void cancel_update_check(SettingsApp& app);

// The daily automatic check at start: starts a check when auto_check_due holds for
// today's UTC date. Returns whether one was started.
bool start_daily_update_check(SettingsApp& app);

// Starts the download of `chosen` on a new thread; `download_job` holds its slot.
void start_installer_download(SettingsApp& app, const Release& chosen,
                              const HttpsPolicy& policy = HttpsPolicy::for_installer(),
                              const std::filesystem::path& parent = {});

// "Cancel" while the download runs: its request ends (the thread notices within about
// a second and removes what it wrote), `download_job` is dropped, and the message says
// DOWNLOAD_CANCELLED. An installer that arrived meanwhile is removed, never started.
void cancel_installer_download(SettingsApp& app);

// What the release card shows for the download this frame.
struct DownloadFrame {
  bool running = false;       // draw the progress bar (and no buttons)
  float progress = 0.0f;      // 0 to 1; stays 0 when the length is not known
  bool close_window = false;  // the installer started: close the window now
};

// Looks into the download slot (while `download_job` is present). When the outcome
// has arrived: a failure becomes the status message; a saved installer is started
// ("The installer is running. Corvane Settings will close." and close_window), or
// "Could not start the installer: {}" with the installer kept in `kept_installer`.
// Where installers cannot be started (Linux) the installer is kept and the message
// says that it was downloaded and checked, and where it is.
DownloadFrame poll_installer_download(SettingsApp& app);

}  // namespace corvane::settings
