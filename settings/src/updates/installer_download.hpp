// The installer download: the chosen release's installer fetched over HTTPS on a
// thread of its own, with progress, checked against its published SHA-256, saved into
// a fresh private folder and started; after a successful start the window closes.
//
// Started, cancelled and looked into by the state's update actions
// (state/update_actions.hpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "jobs/job_slot.hpp"
#include "updates/https_client.hpp"
#include "updates/installer_file.hpp"
#include "updates/release.hpp"

namespace corvane::settings {

// The longest installer name a system takes (a file name of 255 characters).
inline constexpr std::size_t MAX_INSTALLER_NAME_BYTES = 255;
inline constexpr std::string_view NAME_TOO_LONG =
    "The installer's file name is longer than 255 characters, so it was not downloaded.";
inline constexpr std::string_view DOWNLOAD_CANCELLED = "The download was cancelled.";

// The name the installer of `url` is saved under: the part after the last "/", with
// only ASCII letters, digits, "-", "." and "_" kept; "CorvaneSetup.exe" when that
// leaves no usable name (empty, only dots, or a Windows device name such as "nul").
std::string installer_file_name(std::string_view url);

// True when `url` begins with exactly "https://" (lower case, byte for byte).
bool is_https_address(std::string_view url);

// The download on the calling thread, within the policy's total time. The installer's
// name is checked and its file made in a new private folder inside `parent` before the
// request; the body is written there and hashed as it arrives. `progress` receives
// received / announced bytes after each piece when the answer declared its length.
// Failures: "The update must be downloaded over HTTPS.", NAME_TOO_LONG (no request is
// made for either), "download failed: {}", "The downloaded installer does not match
// its published SHA-256, so it was not run.", DOWNLOAD_CANCELLED once `cancel` is set,
// or the system's text when the file cannot be made or written. After a failure
// nothing is left behind.
DownloadResult download_installer(const Release& release, const HttpsPolicy& policy,
                                  const std::filesystem::path& parent, const std::function<void(float)>& progress,
                                  const std::atomic<bool>* cancel = nullptr);

// The body of the download thread: the download into `parent` (empty: the system's
// temporary folder), its progress and outcome through `slot`. A temporary folder that
// cannot be found fails with the system's text.
void update_install_worker(Release release, SharedJobSlot<DownloadResult> slot,
                           HttpsPolicy policy = HttpsPolicy::for_installer(), std::filesystem::path parent = {});

}  // namespace corvane::settings
