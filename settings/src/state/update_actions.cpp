/*
 * Runs the update check and the installer download on detached threads and brings their outcomes
 * back to the state that the window draws. Each start function shares a job slot with its worker,
 * and later calls on the state cancel that slot or take the result from it. The worker holds its
 * own reference to the slot, so dropping the one in the state does not pull it away from a running
 * thread. A later start makes a fresh slot, so an outcome left in a dropped one cannot be mistaken
 * for the new job's.
 */
#include "state/update_actions.hpp"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/feed.hpp"
#include "updates/installer_file.hpp"
#include "updates/shown_text.hpp"
#include "updates/update_source.hpp"

namespace corvane::settings {

void cancel_update_check(SettingsApp& app) {
  if (!app.update_job) return;
  app.update_job->cancel();
  app.update_job.reset();
  app.update_result = std::unexpected(std::string(CHECK_CANCELLED));
}

std::string effective_updates_url(const SettingsApp& app) {
  return effective_updates_url(app.app_settings, app.builtin_updates_url);
}

void start_update_check(SettingsApp& app, const HttpsPolicy& policy) {
  std::string source = effective_updates_url(app);
  if (source.empty()) {
    // The old job and `last_check` stay as they were, so an unset source does not use up the day's
    // check.
    app.update_result = std::unexpected(std::string("No update source is set."));
    return;
  }
  auto slot = std::make_shared<JobSlot<UpdateResult>>();
  try {
    std::thread(update_check_worker, std::move(source), slot, policy).detach();
  } catch (const std::system_error& e) {
    // std::thread throws when the system cannot give it a thread. The slot is stored only after
    // this point, so a failed start never looks like a running job.
    app.update_result = std::unexpected(fmt::format("could not start the update check: {}", e.what()));
    return;
  }
  app.update_job = std::move(slot);
  app.update_result.reset();
  // The day counts as checked once the thread has started, whatever the outcome, so a failed or
  // cancelled check also moves the date.
  app.app_settings.last_check = utc_today();
  (void)save_app_settings(app.app_settings, app.paths.config_file);
}

bool start_daily_update_check(SettingsApp& app) {
  if (!auto_check_due(app.app_settings, utc_today(), effective_updates_url(app))) return false;
  start_update_check(app);
  // start_update_check reports nothing itself. With no earlier job, the slot stays null when the
  // thread could not be started.
  return app.update_job != nullptr;
}

void start_installer_download(SettingsApp& app, const Release& chosen, const HttpsPolicy& policy,
                              const std::filesystem::path& parent) {
  auto slot = std::make_shared<JobSlot<DownloadResult>>();
  try {
    // The thread gets its own copy of the release, because `chosen` is only borrowed for this call
    // and the download outlives it.
    std::thread(update_install_worker, clone_release(chosen), slot, policy, parent).detach();
  } catch (const std::system_error& e) {
    app.status_message = StatusMessage{false, fmt::format("Could not start the download: {}", e.what())};
    return;
  }
  app.download_job = std::move(slot);
}

void cancel_installer_download(SettingsApp& app) {
  if (!app.download_job) return;
  app.download_job->cancel();
  // A download that finished meanwhile is not started: its installer goes.
  if (auto outcome = app.download_job->take_result(); outcome && *outcome) (*outcome)->discard();
  app.download_job.reset();
  app.status_message = StatusMessage{true, std::string(DOWNLOAD_CANCELLED)};
}

DownloadFrame poll_installer_download(SettingsApp& app) {
  if (!app.download_job) return {};
  const float progress = std::clamp(app.download_job->progress(), 0.0f, 1.0f);
  auto outcome = app.download_job->take_result();
  // No outcome yet means the worker is still busy.
  if (!outcome) return {true, progress, false};
  // Dropped before the outcome is handled, so the next frame returns at the first line and no
  // outcome is acted on twice.
  app.download_job.reset();
  // Two layers: the optional says whether the job has ended, the expected inside it whether it
  // succeeded.
  if (!*outcome) {
    app.status_message = StatusMessage{false, one_line(outcome->error(), SHOWN_ERROR_BYTES)};
    return {};
  }
  const SavedInstaller installer = std::move(**outcome);
  if (!can_start_installers()) {
    // Kept for the user, who runs it on a Windows computer: the download succeeded.
    app.kept_installer = installer.path();
    app.status_message = StatusMessage{
        true, fmt::format("The installer was downloaded and matches its published SHA-256. It is saved as {}.",
                          display_path(installer.path()))};
    return {};
  }
  if (auto started = start_installer(installer); !started) {
    app.kept_installer = installer.path();
    app.status_message = StatusMessage{false, fmt::format("Could not start the installer: {}", started.error())};
    return {};
  }
  // Clears a path kept by an earlier attempt, since this installer did start.
  app.kept_installer.reset();
  app.status_message = StatusMessage{true, "The installer is running. Corvane Settings will close."};
  return {false, 1.0f, true};
}

}  // namespace corvane::settings
