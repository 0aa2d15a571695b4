// The capture thread "corvane-hooks" and its low-level hook procedures. The
// hook procedures are plain functions called by the system, so the state they
// share with the capture object is process-wide.
#include "windows/win32_capture.hpp"
#include "corvane/core/thread_name.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane/platform/desktop.hpp"
#include "corvane/platform/key_table.hpp"
#include "windows/pure/hook_mapping.hpp"
#include "windows/win32_log.hpp"

// Present in kernel32 since Windows 10 1607; mingw-w64 10 lacks the declaration.

namespace corvane {

namespace {

// Where the events go, guarded by its own mutex.
struct EventSink {
  // Held while deliver runs, so two events are never delivered at the same time.
  std::mutex mu;
  InputSink deliver;
};

// One above the largest 16-bit value (0xFFFF), so it cannot collide with a real lock key.
constexpr std::uint32_t NO_LOCK_KEY = 0x10000;

// Set once by start; the sink is never freed (it lives for the rest of the process).
std::atomic<EventSink*> EVENT_SINK{nullptr};
// Written by start, read on every key event in keyboard_hook_proc.
std::atomic<std::uint32_t> CAPTURE_LOCK_KEY{NO_LOCK_KEY};
// While captured: where the hidden cursor is held. Else: the last position seen.
std::mutex PARK_MUTEX;
// Guarded by PARK_MUTEX, as is PARKED_FROM, because the hook thread and the callers of
// set_captured and warp_cursor both use them.
Point PARK_POINT{0, 0};
// While captured, until a move made after the park shows: where the pointer was last
// seen before it was parked (see win::pre_park_move).
std::optional<Point> PARKED_FROM;
// Changed only by set_captured; the hook procedures and the hook thread's loop read it.
std::atomic<bool> CAPTURED{false};
// Raised by the mouse hook and cleared by the loop in hooks_thread_main, which moves the cursor
// back outside the hook call.
std::atomic<bool> REPARK_NEEDED{false};

// The acquire load pairs with the exchange in start, so a non-null sink is seen with its deliver
// function already filled in. Events that arrive before that are dropped.
void emit_input_event(InputEvent event) {
  EventSink* sink = EVENT_SINK.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  std::lock_guard lk(sink->mu);
  (void)sink->deliver(event);  // never waits; fails only when nothing takes events any more
}

std::optional<Point> cursor_pos() {
  POINT p{};
  if (!GetCursorPos(&p)) return std::nullopt;
  return Point{p.x, p.y};
}

// Windows calls this on the thread that installed the hook. Returning 1 swallows the event;
// CallNextHookEx lets it go on. Events carrying INJECTION_TAG pass through unreported, whether or
// not input is captured.
LRESULT CALLBACK mouse_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
  const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
  if (code != 0 || info->dwExtraInfo == INJECTION_TAG) return CallNextHookEx(nullptr, code, wparam, lparam);

  const bool captured = CAPTURED.load();
  const auto message = static_cast<std::uint32_t>(wparam);
  std::optional<InputEvent> event;
  if (message == win::MSG_MOUSEMOVE) {
    const Point pt{info->pt.x, info->pt.y};
    std::lock_guard lk(PARK_MUTEX);
    // The early move relative to PARKED_FROM is tried first; only when there is none is the
    // position compared with the park point and the real cursor.
    if (captured) {
      if (auto early = win::pre_park_move(pt, PARK_POINT, PARKED_FROM)) {
        event = *early;
      } else {
        const auto move = win::captured_move(pt, PARK_POINT, cursor_pos());
        if (move.repark_needed) REPARK_NEEDED.store(true);
        event = move.event;
      }
    } else {
      // PARK_POINT is updated after the call, so uncaptured_move still gets the previous position.
      event = win::uncaptured_move(pt, PARK_POINT);
      PARK_POINT = pt;
    }
  } else {
    event = win::mouse_message_event(message, static_cast<std::uint32_t>(info->mouseData));
  }
  // PARK_MUTEX is already released here, so deliver never runs under it.
  if (event) emit_input_event(*event);
  // While captured, a message that produced no event is swallowed as well.
  if (captured) return 1;
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
  const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
  if (code != 0 || info->dwExtraInfo == INJECTION_TAG) return CallNextHookEx(nullptr, code, wparam, lparam);

  const bool pressed = win::key_message_pressed(static_cast<std::uint32_t>(wparam));
  const auto hid = win::hook_key_hid(info->scanCode, info->flags);
  // A key without a mapping is neither reported nor swallowed, even while captured.
  if (!hid) return CallNextHookEx(nullptr, code, wparam, lparam);
  // Reported before the swallow decision, so the sink gets mapped keys whether or not they also
  // reach local programs.
  emit_input_event(input::Key{*hid, pressed, false});

  const std::uint32_t lock = CAPTURE_LOCK_KEY.load();
  const auto lock_key = lock == NO_LOCK_KEY ? std::nullopt : std::optional<std::uint16_t>(lock);
  if (win::swallow_key(CAPTURED.load(), lock_key, *hid)) return 1;
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

struct Hooks {
  HHOOK keyboard = nullptr;
  HHOOK mouse = nullptr;
};

// Thread id 0 makes both hooks cover all threads of the desktop. If both calls fail, the first
// error is the one logged; if one fails, the other hook stays installed and the caller gets a null
// handle beside it.
Hooks install_hooks(HMODULE module) {
  Hooks h;
  DWORD error = 0;
  h.keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, module, 0);
  if (h.keyboard == nullptr) error = GetLastError();
  h.mouse = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook_proc, module, 0);
  if (h.mouse == nullptr && error == 0) error = GetLastError();
  if (h.keyboard == nullptr || h.mouse == nullptr) {
    logger_for(win::LOG_TARGET)->error("SetWindowsHookExW failed: {}", error);
  }
  return h;
}

void remove_hooks(Hooks& h) {
  if (h.keyboard != nullptr) UnhookWindowsHookEx(h.keyboard);
  if (h.mouse != nullptr) UnhookWindowsHookEx(h.mouse);
  // Clearing the handles makes a second call harmless.
  h = {};
}

// Low-level hooks are called through the message loop of the installing thread, so this loop must
// keep running for input to flow. Each round reparks the cursor if asked, drains the messages,
// waits, then checks for a desktop change.
void hooks_thread_main() {
  name_this_thread("corvane-hooks");
  HMODULE module = GetModuleHandleW(nullptr);
  switch_to_input_desktop();
  Hooks hooks = install_hooks(module);
  win::WarnInterval warn(win::REPARK_WARN_INTERVAL);

  for (;;) {
    // The exchange clears the request even when capture has ended, so a stale one cannot move the
    // cursor later.
    if (REPARK_NEEDED.exchange(false) && CAPTURED.load()) {
      Point park;
      {
        std::lock_guard lk(PARK_MUTEX);
        park = PARK_POINT;
      }
      const Point real = cursor_pos().value_or(Point{0, 0});
      // Only the warning is rate-limited; the cursor is put back each time.
      if (warn.allow(std::chrono::steady_clock::now())) {
        logger_for(win::LOG_TARGET)
            ->warn("hidden cursor moved from ({},{}) to ({},{}) while another computer had focus; parking it again",
                   park.x, park.y, real.x, real.y);
      }
      SetCursorPos(park.x, park.y);
    }

    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        remove_hooks(hooks);
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }

    // The bounded wait makes the desktop check below run even when no message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(win::HOOK_WAIT.count()), QS_ALLINPUT);

    if (input_desktop_changed()) {
      // The hooks go first: Windows refuses to move a thread to another desktop while it has hooks
      // on its current one.
      remove_hooks(hooks);
      switch_to_input_desktop();
      hooks = install_hooks(module);
      logger_for(win::LOG_TARGET)->info("input desktop is now '{}'", current_desktop_name());
    }
  }
}

}  // namespace

// Can claim the sink once per process; a later call gets an error and its own sink is deleted.
// Success means that the thread was launched, while a failure to install the hooks shows only in
// the log.
PlatformResult<void> WindowsCapture::start(InputSink events) {
  auto* sink = new EventSink;
  sink->deliver = std::move(events);
  EventSink* empty = nullptr;
  if (!EVENT_SINK.compare_exchange_strong(empty, sink, std::memory_order_acq_rel)) {
    delete sink;
    return std::unexpected(PlatformError::failed("capture already started"));
  }
  std::uint32_t no_key = NO_LOCK_KEY;
  CAPTURE_LOCK_KEY.compare_exchange_strong(no_key, lock_key_);

  // Seeded before the thread starts, so the first move is compared with the real position, or with
  // (0,0) if that cannot be read.
  const Point at = cursor_pos().value_or(Point{0, 0});
  {
    std::lock_guard lk(PARK_MUTEX);
    PARK_POINT = at;
  }
  try {
    std::thread(hooks_thread_main).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(PlatformError::failed(e.code().message()));
  }
  return {};
}

PlatformResult<void> WindowsCapture::set_captured(bool captured) {
  if (captured) {
    switch_to_input_desktop();
    // The centre of the primary screen: 1920 by 1080 gives (960,540).
    const Point spot{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    SetCursorPos(spot.x, spot.y);
    std::lock_guard lk(PARK_MUTEX);
    // On a repeated call while captured, PARK_POINT is already the parking spot, so it must not
    // replace the position the pointer came from.
    if (!CAPTURED.load()) PARKED_FROM = PARK_POINT;
    PARK_POINT = spot;
  } else {
    std::lock_guard lk(PARK_MUTEX);
    PARKED_FROM.reset();
  }
  // Stored after the park data, so a hook that sees true also finds the new PARK_POINT.
  CAPTURED.store(captured);
  return {};
}

PlatformResult<void> WindowsCapture::warp_cursor(std::int32_t x, std::int32_t y) {
  {
    // Updated before the cursor moves, so the hooks compare later moves with the new position.
    std::lock_guard lk(PARK_MUTEX);
    PARK_POINT = {x, y};
  }
  switch_to_input_desktop();
  if (!SetCursorPos(x, y)) return std::unexpected(PlatformError::failed("SetCursorPos failed"));
  return {};
}

std::unique_ptr<InputCapture> make_input_capture(std::uint16_t lock_key) {
  return std::make_unique<WindowsCapture>(lock_key);
}

}  // namespace corvane
