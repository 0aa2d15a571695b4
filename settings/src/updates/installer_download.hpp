// The installer download: the chosen release's installer fetched over HTTPS on a
// thread of its own, with progress, checked against its published SHA-256, saved into
// a fresh private folder and started; after a successful start the window closes.
//
//   start_installer_download(app, chosen);        // the "Download and install" click
//   auto frame = poll_installer_download(app);    // every frame while the card is drawn
//   if (frame.running) progress_bar(frame.progress);
//   if (frame.close_window) close the window;
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/settings_app.hpp"
#include "updates/https_client.hpp"

namespace corvane::settings {

// The name the installer of `url` is saved under: the part after the last "/", with
// only ASCII letters, digits, "-", "." and "_" kept; "CorvaneSetup.exe" when that
// leaves no usable name (empty, only dots, or a Windows device name such as "nul").
std::string installer_file_name(std::string_view url);

// True when `url` begins with exactly "https://" (lower case, byte for byte).
bool is_https_address(std::string_view url);

// The download on the calling thread. `progress` receives received / announced bytes
// after each piece when the answer declared its length. Failures: "The update must be
// downloaded over HTTPS.", "download failed: {}", "The downloaded installer does not
// match its published SHA-256, so it was not run." (nothing is written), or the
// system's text when the file cannot be saved (nothing is left behind).
DownloadResult download_installer(const Release& release, const HttpsPolicy& policy,
                                  const std::filesystem::path& parent, const std::function<void(float)>& progress);

// The body of the download thread: the download into `parent` (empty: the system's
// temporary folder), its progress and outcome through `slot`. A temporary folder that
// cannot be found fails with the system's text.
void update_install_worker(Release release, SharedJobSlot<DownloadResult> slot,
                           HttpsPolicy policy = HttpsPolicy::for_installer(), std::filesystem::path parent = {});

// Starts the download of `chosen` on a new thread; `download_job` holds its slot.
void start_installer_download(SettingsApp& app, const Release& chosen,
                              const HttpsPolicy& policy = HttpsPolicy::for_installer(),
                              const std::filesystem::path& parent = {});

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
DownloadFrame poll_installer_download(SettingsApp& app);

}  // namespace corvane::settings
