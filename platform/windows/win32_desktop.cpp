// Moving a thread to the current input desktop.
#include "corvane/platform/desktop.hpp"

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "windows/pure/desktop_state.hpp"
#include "windows/win32_log.hpp"
#include "windows/win32_wide.hpp"

namespace corvane {

namespace {

// The desktop this thread was last switched to; the handle stays open while recorded.
struct ThreadDesktop {
  HDESK handle = nullptr;
  std::string name;
};

// Per-thread state. Kept in fiber-local storage rather than in C++ thread_local
// objects: the mingw-w64 runtime corrupts its heap at thread exit when a thread
// owns more than one thread_local object with a destructor.
struct DesktopState {
  std::optional<ThreadDesktop> THREAD_DESKTOP;
  win::FailedDesktopMemo LAST_FAILED_DESKTOP;
  ~DesktopState() {
    if (THREAD_DESKTOP) CloseDesktop(THREAD_DESKTOP->handle);
  }
};

void WINAPI free_desktop_state(void* state) { delete static_cast<DesktopState*>(state); }

DesktopState& desktop_state() {
  static const DWORD index = FlsAlloc(free_desktop_state);
  if (index == FLS_OUT_OF_INDEXES) {
    thread_local DesktopState* fallback = nullptr;  // a plain pointer: freed never, used only without FLS
    if (fallback == nullptr) fallback = new DesktopState;
    return *fallback;
  }
  auto* state = static_cast<DesktopState*>(FlsGetValue(index));
  if (state == nullptr) {
    state = new DesktopState;
    FlsSetValue(index, state);
  }
  return *state;
}

struct InputDesktop {
  HDESK handle;
  std::string name;
};

// Opens the input desktop and reads its name; nothing when either fails.
std::optional<InputDesktop> open_input_desktop() {
  HDESK desk = OpenInputDesktop(0, FALSE, GENERIC_ALL);
  if (desk == nullptr) return std::nullopt;
  std::array<wchar_t, 256> buf{};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(desk, UOI_NAME, buf.data(), static_cast<DWORD>(sizeof(buf)), &needed)) {
    CloseDesktop(desk);
    return std::nullopt;
  }
  return InputDesktop{desk, win::name_from_wide(buf)};
}

std::optional<std::string> recorded_name() {
  const auto& recorded = desktop_state().THREAD_DESKTOP;
  if (!recorded) return std::nullopt;
  return recorded->name;
}

}  // namespace

void switch_to_input_desktop() {
  auto input = open_input_desktop();
  if (!input) return;
  DesktopState& state = desktop_state();
  if (state.THREAD_DESKTOP && state.THREAD_DESKTOP->name == input->name) {
    CloseDesktop(input->handle);
    return;
  }
  if (SetThreadDesktop(input->handle)) {
    state.LAST_FAILED_DESKTOP.clear();
    logger_for(win::LOG_TARGET_DESKTOP)->info("now on the '{}' desktop", input->name);
    HDESK old = state.THREAD_DESKTOP ? state.THREAD_DESKTOP->handle : nullptr;
    state.THREAD_DESKTOP = ThreadDesktop{input->handle, std::move(input->name)};
    if (old != nullptr) CloseDesktop(old);
    return;
  }
  const DWORD code = GetLastError();
  CloseDesktop(input->handle);
  if (!state.LAST_FAILED_DESKTOP.should_warn(input->name)) return;
  logger_for(win::LOG_TARGET_DESKTOP)
      ->warn("cannot switch this thread to the '{}' desktop (error {})", input->name, code);
}

std::string current_desktop_name() {
  const auto& recorded = desktop_state().THREAD_DESKTOP;
  return recorded ? recorded->name : std::string("Default");
}

bool input_desktop_changed() {
  auto input = open_input_desktop();
  if (!input) return false;
  CloseDesktop(input->handle);
  return win::desktop_changed(recorded_name(), input->name);
}

}  // namespace corvane
