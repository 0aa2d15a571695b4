// Sessions and starting a process in another session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/error.hpp"

namespace corvane {

// A process started in another session; owns its process handle.
class SessionProcess {
 public:
  SessionProcess() = default;
  SessionProcess(void* handle, std::uint32_t session_id) : handle_(handle), session_id_(session_id) {}
  SessionProcess(const SessionProcess&) = delete;
  SessionProcess& operator=(const SessionProcess&) = delete;
  SessionProcess(SessionProcess&& o) noexcept : handle_(o.handle_), session_id_(o.session_id_) { o.handle_ = nullptr; }
  SessionProcess& operator=(SessionProcess&& o) noexcept {
    if (this != &o) {
      close_handle();
      handle_ = o.handle_;
      session_id_ = o.session_id_;
      o.handle_ = nullptr;
    }
    return *this;
  }
  ~SessionProcess() { close_handle(); }

  // The exit code once the process has ended; nothing while it runs (0 polls).
  std::optional<std::uint32_t> wait_exit(std::uint32_t timeout_ms);
  // Asks the process to stop through its stop event (stop_event_name) and waits,
  // `timeout_ms` in all, for it to end: true when it has. A process that has no such
  // event yet (it has just started) is given until then to make one.
  bool request_stop(std::uint32_t timeout_ms);
  // Terminates with exit code 1 and waits up to 5 seconds for it to go.
  void terminate();
  void close_handle();
  std::uint32_t session_id() const { return session_id_; }

 private:
  void* handle_ = nullptr;
  std::uint32_t session_id_ = 0;
};

// The name of the event by which the process with id `process_id` is asked to stop
// (Windows: a `corvane` role makes the one of its own id; see
// SessionProcess::request_stop).
std::string stop_event_name(std::uint32_t process_id);

// "session {}, console session {}, {}" on Windows; the Linux equivalent elsewhere.
std::string describe_session();
bool console_session_active();
// Starts `command_line` (already quoted) in session `session_id`. Unsupported on Linux.
PlatformResult<SessionProcess> spawn_in_session(std::string_view command_line, std::uint32_t session_id);

}  // namespace corvane
