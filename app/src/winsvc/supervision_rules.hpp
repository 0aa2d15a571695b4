// The decisions of the worker supervision, as plain functions: the back-off between
// starts, when the configuration counts as changed, and the session-change text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::winsvc {

// Waits of the supervision.
inline constexpr std::chrono::seconds CONFIG_MISSING_WAIT{5};
inline constexpr std::chrono::seconds NO_SESSION_WAIT{1};
inline constexpr std::chrono::seconds WORKER_POLL{1};
inline constexpr std::chrono::seconds FIRST_BACKOFF{2};
inline constexpr std::chrono::seconds MAX_BACKOFF{30};
// A worker that ran longer than this before it exited resets the back-off.
inline constexpr std::chrono::seconds LONG_RUN{60};

// The back-off after `current` was used: doubled, never above MAX_BACKOFF
// (2, 4, 8, 16, 30, 30, ...).
std::chrono::seconds next_backoff(std::chrono::seconds current);

// The back-off to wait after a worker that ran for `ran` exited: FIRST_BACKOFF after a
// run longer than LONG_RUN, else `current`.
std::chrono::seconds backoff_after_exit(std::chrono::seconds current, std::chrono::steady_clock::duration ran);

// The configuration file's last-write time (a 64-bit file time), or nothing when the
// file cannot be queried (missing).
using ConfigStamp = std::optional<std::uint64_t>;

// Changed: it existed and is now missing or has another last-write time, or it was
// missing and now exists. Size and content are not compared.
bool config_changed(const ConfigStamp& baseline, const ConfigStamp& now);

// The worker's session is still the console session: there is one and it is the same.
bool session_unchanged(std::uint32_t worker_session, std::optional<std::uint32_t> console);

// "console session changed from {} to {} (someone signed in, switched user, or connected
// with Remote Desktop); restarting Corvane" with "none" for no console session.
std::string session_changed_text(std::uint32_t from, std::optional<std::uint32_t> to);

}  // namespace corvane::winsvc
