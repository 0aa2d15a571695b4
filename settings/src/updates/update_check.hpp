// The update check: the feed at the update source, read on a thread of its own, gives
// the releases newer than this program, newest first, through the update job slot.
//
//   start_update_check(app);            // the check button, or the daily check at start
//   ...
//   if (auto r = app.update_job->take_result()) ...   // the frame update
#pragma once

#include <string>
#include <string_view>

#include "app/settings_app.hpp"
#include "updates/https_client.hpp"

namespace corvane::settings {

// The check itself, on the calling thread: `releases.json` at `source`, else
// `latest.json`; the releases newer than APP_VERSION, newest first, or one of the
// texts "could not reach the update server: {}", "releases.json is not valid: {}",
// "latest.json is not valid: {}".
UpdateResult check_for_updates(std::string_view source, const HttpsPolicy& policy = HttpsPolicy::for_feed());

// The body of the check's thread: runs the check and stores its result in `slot`.
void update_check_worker(std::string source, SharedJobSlot<UpdateResult> slot,
                         HttpsPolicy policy = HttpsPolicy::for_feed());

// Starts a check of effective_updates_url on a new thread: `update_job` holds its
// slot, `update_result` is cleared, and `last_check` becomes today (UTC) and is saved
// to settings-app.toml (a failed save is ignored). Without a source, `update_result`
// becomes "No update source is set." and nothing else happens.
void start_update_check(SettingsApp& app, const HttpsPolicy& policy = HttpsPolicy::for_feed());

// The daily automatic check at start: starts a check when auto_check_due holds for
// today's UTC date. Returns whether one was started.
bool start_daily_update_check(SettingsApp& app);

}  // namespace corvane::settings
