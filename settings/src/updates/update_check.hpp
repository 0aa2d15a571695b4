// The update check: the feed at the update source, read on a thread of its own, gives
// the releases newer than this program, newest first, through the update job slot.
//
//   start_update_check(app);            // the check button, or the daily check at start
//   ...
//   if (auto r = app.update_job->take_result()) ...   // the frame update
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "state/settings_app.hpp"
#include "updates/https_client.hpp"

namespace corvane::settings {

// What a cancelled check says.
inline constexpr std::string_view CHECK_CANCELLED = "The update check was cancelled.";

// The check itself, on the calling thread: `releases.json` at `source`, else
// `latest.json`, both within the policy's total time; the releases newer than
// APP_VERSION, newest first, or one of the texts "could not reach the update server:
// {}", "releases.json is not valid: {}", "latest.json is not valid: {}" (bounded to
// SHOWN_ERROR_BYTES), or CHECK_CANCELLED once `cancel` is set.
UpdateResult check_for_updates(std::string_view source, const HttpsPolicy& policy = HttpsPolicy::for_feed(),
                               const std::atomic<bool>* cancel = nullptr);

// The body of the check's thread: runs the check and stores its result in `slot`.
void update_check_worker(std::string source, SharedJobSlot<UpdateResult> slot,
                         HttpsPolicy policy = HttpsPolicy::for_feed());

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

}  // namespace corvane::settings
