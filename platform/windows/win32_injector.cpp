/*
 * Turns pointer and key requests into SendInput calls. Each request is built into records by the
 * win:: helpers, wrapped as INPUT structures and passed to send, which first moves the thread to
 * the current input desktop. Presses and releases are also noted in held_, from which release_all
 * works out what to lift.
 */
#include "windows/win32_injector.hpp"

#include <windows.h>

#include <vector>

#include "corvane/platform/desktop.hpp"
#include "corvane/platform/key_table.hpp"
#include "windows/pure/injection_records.hpp"
#include "windows/pure/texts.hpp"

namespace corvane {

namespace {

INPUT mouse_input(const win::MouseRecord& r) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = r.dx;
  in.mi.dy = r.dy;
  // The cast keeps the bits of a negative wheel amount: -120 becomes 0xFFFFFF88, which Windows
  // reads back as signed.
  in.mi.mouseData = static_cast<DWORD>(r.mouse_data);
  in.mi.dwFlags = r.flags;
  in.mi.time = 0;
  in.mi.dwExtraInfo = INJECTION_TAG;
  return in;
}

INPUT key_input(const win::KeyRecord& r) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  // No virtual key is given; the scan code and the record's flags identify the key.
  in.ki.wVk = 0;
  in.ki.wScan = r.scan;
  in.ki.dwFlags = r.flags;
  in.ki.time = 0;
  in.ki.dwExtraInfo = INJECTION_TAG;
  return in;
}

// Sends the records on the current input desktop; fails unless all were accepted.
PlatformResult<void> send(std::vector<INPUT> records) {
  if (records.empty()) return {};
  // SendInput acts on the calling thread's desktop, and the input desktop can change between
  // calls, for example at the lock screen.
  switch_to_input_desktop();
  const auto offered = static_cast<UINT>(records.size());
  const UINT sent = SendInput(offered, records.data(), sizeof(INPUT));
  if (sent != offered) return std::unexpected(PlatformError::failed(win::send_input_text(sent, offered)));
  return {};
}

}  // namespace

PlatformResult<void> WindowsInjector::move_absolute(std::int32_t x, std::int32_t y) {
  OneAtATime::Use in(use_, "the Windows injector used by two threads at once");
  // Read for each move, so a changed monitor layout counts at once. The origin is negative when a
  // monitor lies left of or above the primary one.
  const win::VirtualDesktop desk{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  return send({mouse_input(win::absolute_move_record(x, y, desk))});
}

PlatformResult<void> WindowsInjector::button(PointerButton button, bool pressed) {
  OneAtATime::Use in(use_, "the Windows injector used by two threads at once");
  held_.track_button(button, pressed);
  return send({mouse_input(win::button_record(button, pressed))});
}

PlatformResult<void> WindowsInjector::wheel(std::int32_t dx, std::int32_t dy) {
  OneAtATime::Use in(use_, "the Windows injector used by two threads at once");
  std::vector<INPUT> records;
  for (const auto& r : win::wheel_records(dx, dy)) records.push_back(mouse_input(r));
  return send(std::move(records));
}

PlatformResult<void> WindowsInjector::key(std::uint16_t code, bool pressed) {
  OneAtATime::Use in(use_, "the Windows injector used by two threads at once");
  // Looked up before tracking, so a code without a record is never noted as held.
  auto record = win::key_record(code, pressed);
  if (!record) return std::unexpected(record.error());
  held_.track_key(code, pressed);
  return send({key_input(*record)});
}

PlatformResult<void> WindowsInjector::release_all() {
  OneAtATime::Use in(use_, "the Windows injector used by two threads at once");
  // A separate copy is walked because key and button update held_ as they go.
  const auto taken = held_.take();
  for (std::uint16_t k : taken.keys) {
    if (auto r = key(k, false); !r) return r;
  }
  for (PointerButton b : taken.buttons) {
    if (auto r = button(b, false); !r) return r;
  }
  return {};
}

std::unique_ptr<InputInjector> make_input_injector() { return std::make_unique<WindowsInjector>(); }

}  // namespace corvane
