// Sessions and starting a process in another session.
#include "corvane/platform/session.hpp"

#include <windows.h>
#include <wtsapi32.h>

#include "windows/pure/texts.hpp"
#include "windows/win32_wide.hpp"

namespace corvane {

namespace {
constexpr DWORD SPAWN_FLAGS = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;  // 0x08000400
constexpr DWORD TERMINATE_WAIT_MS = 5000;
// How often request_stop looks for the stop event of a process that has none yet.
constexpr DWORD STOP_EVENT_POLL_MS = 50;
static_assert(SPAWN_FLAGS == 0x08000400);

// Reads GetLastError itself, so it must run straight after the failed call; where a handle has to
// be closed first, the code is saved beforehand instead.
PlatformError last_error_of(std::string_view step) {
  return PlatformError::failed(win::failed_call_text(step, GetLastError()));
}
}  // namespace

// Nothing means there is no handle, the time ran out or the wait failed. A timeout of 0 only
// checks.
std::optional<std::uint32_t> SessionProcess::wait_exit(std::uint32_t timeout_ms) {
  if (handle_ == nullptr) return std::nullopt;
  if (WaitForSingleObject(handle_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(handle_, &code)) code = 0;
  return code;
}

// True means the process has ended, whether through the event or by itself; false leaves it
// running or unknown, and nothing is killed here.
bool SessionProcess::request_stop(std::uint32_t timeout_ms) {
  if (handle_ == nullptr) return false;
  const std::wstring name = win::wide_nul(stop_event_name(GetProcessId(handle_)));
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  // A process that has just started makes its event a moment later: it is looked
  // for until the time is up (or the process has ended).
  HANDLE event = nullptr;
  while ((event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())) == nullptr) {
    // This wait is both the pause between looks and the check for an exit. With a timeout of 120
    // ms and no event, the looks come at about 0, 50 and 100 ms, and it gives up at about 150.
    if (WaitForSingleObject(handle_, STOP_EVENT_POLL_MS) == WAIT_OBJECT_0) return true;
    if (GetTickCount64() >= deadline) return false;
  }
  const BOOL set = SetEvent(event);
  CloseHandle(event);
  const ULONGLONG now = GetTickCount64();
  // The times are unsigned, so a passed deadline must not be subtracted. With 200 ms allowed and
  // the event found after 60, 140 remain.
  const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
  return set && WaitForSingleObject(handle_, left) == WAIT_OBJECT_0;
}

void SessionProcess::terminate() {
  if (handle_ == nullptr) return;
  TerminateProcess(handle_, 1);
  // TerminateProcess only starts the ending, so this waits for it, within a limit. The handle
  // stays open for wait_exit.
  WaitForSingleObject(handle_, TERMINATE_WAIT_MS);
}

void SessionProcess::close_handle() {
  if (handle_ != nullptr) CloseHandle(handle_);
  // Cleared so that a second call does nothing and the other methods see that there is no process.
  handle_ = nullptr;
}

std::string describe_session() {
  DWORD own = 0;
  std::optional<std::uint32_t> own_session;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &own)) own_session = own;
  return win::describe_session_text(own_session, WTSGetActiveConsoleSessionId(),
                                    GetSystemMetrics(SM_REMOTESESSION) != 0);
}

bool console_session_active() { return WTSGetActiveConsoleSessionId() != win::NO_CONSOLE_SESSION; }

// The new process runs under a copy of this process's own token, moved to the target session, so
// it keeps the same account.
PlatformResult<SessionProcess> spawn_in_session(std::string_view command_line, std::uint32_t session_id) {
  HANDLE own_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own_token)) {
    return std::unexpected(last_error_of("OpenProcessToken"));
  }
  HANDLE token = nullptr;
  const BOOL duplicated =
      DuplicateTokenEx(own_token, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification, TokenPrimary, &token);
  const DWORD duplicate_error = GetLastError();
  CloseHandle(own_token);
  if (!duplicated) {
    return std::unexpected(PlatformError::failed(win::failed_call_text("DuplicateTokenEx", duplicate_error)));
  }

  DWORD session = session_id;
  // Changing a token's session requires the SeTcbPrivilege, which services running as LocalSystem
  // hold.
  if (!SetTokenInformation(token, TokenSessionId, &session, sizeof(session))) {
    const DWORD error = GetLastError();
    CloseHandle(token);
    return std::unexpected(PlatformError::failed(win::failed_call_text("SetTokenInformation(TokenSessionId)", error)));
  }

  std::wstring desktop = win::wide_nul("winsta0\\default");
  // CreateProcessAsUserW may write into the command line, so it needs a buffer of its own.
  std::wstring command = win::wide_nul(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = desktop.data();
  PROCESS_INFORMATION process{};
  const BOOL created = CreateProcessAsUserW(token, nullptr, command.data(), nullptr, nullptr, FALSE, SPAWN_FLAGS,
                                            nullptr, nullptr, &startup, &process);
  const DWORD create_error = GetLastError();
  CloseHandle(token);
  if (!created) {
    return std::unexpected(PlatformError::failed(win::failed_call_text("CreateProcessAsUserW", create_error)));
  }
  // Only the process handle is passed on; the thread handle is not needed, and closing it does not
  // affect the running thread.
  CloseHandle(process.hThread);
  return SessionProcess(process.hProcess, session_id);
}

}  // namespace corvane
