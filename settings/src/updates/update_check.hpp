// The update check: the feed at the update source, read on a thread of its own, gives
// the releases newer than this program, newest first, through the update job slot.
//
// Started, cancelled and taken by the state's update actions (state/update_actions.hpp).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "jobs/job_slot.hpp"
#include "updates/https_client.hpp"
#include "updates/release.hpp"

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

}  // namespace corvane::settings
