/*
 * Decides waits and restarts for the supervision loop, which keeps the state and passes it in.
 */
#include "winsvc/supervision_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace corvane::winsvc {

std::chrono::seconds next_backoff(std::chrono::seconds current) { return std::min(current * 2, MAX_BACKOFF); }

// A run of exactly 60 s is not long enough; one of 61 s turns a back-off of 16 s into 2 s.
std::chrono::seconds backoff_after_exit(std::chrono::seconds current, std::chrono::steady_clock::duration ran) {
  return ran > LONG_RUN ? FIRST_BACKOFF : current;
}

// Two empty stamps compare equal, so a file that stays missing is no change.
bool config_changed(const ConfigStamp& baseline, const ConfigStamp& now) { return baseline != now; }

bool session_unchanged(std::uint32_t worker_session, std::optional<std::uint32_t> console) {
  return console && *console == worker_session;
}

std::string session_changed_text(std::uint32_t from, std::optional<std::uint32_t> to) {
  return fmt::format(
      "console session changed from {} to {} (someone signed in, switched user, or connected with Remote Desktop); "
      "restarting Corvane",
      from, to ? std::to_string(*to) : std::string("none"));
}

}  // namespace corvane::winsvc
