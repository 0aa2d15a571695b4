// Sessions on Linux: described from the environment; starting a process in
// another session is not offered.
#include <cstdlib>

#include "corvane/platform/session.hpp"

namespace corvane {

namespace {
std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

// No process of another session exists on Linux: there is never anything to wait for.
std::optional<std::uint32_t> SessionProcess::wait_exit(std::uint32_t) { return std::nullopt; }
bool SessionProcess::request_stop(std::uint32_t) { return false; }
void SessionProcess::terminate() {}
void SessionProcess::close_handle() { handle_ = nullptr; }

std::string describe_session() {
  const bool remote = env_set("SSH_CONNECTION") || env_set("SSH_CLIENT") || env_set("SSH_TTY");
  return "session " + env_or("XDG_SESSION_ID", "?") + ", display " + env_or("DISPLAY", "none") + ", " +
         (remote ? "remote session (SSH)" : "local session");
}

bool console_session_active() { return env_set("DISPLAY"); }

PlatformResult<SessionProcess> spawn_in_session(std::string_view, std::uint32_t) {
  return std::unexpected(PlatformError::unsupported("starting a process in another session"));
}

}  // namespace corvane
