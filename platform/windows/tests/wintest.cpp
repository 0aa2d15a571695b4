// Smoke test of the Win32 backend on a real (or emulated) Windows desktop.
// Prints one PASS or FAIL line per check; the exit code is the number of failures
// (capped at 100). Run without arguments; the other modes are helpers that the
// test starts as child processes.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "corvane/core/channel.hpp"
#include "corvane/platform/desktop.hpp"
#include "corvane/platform/key_table.hpp"
#include "corvane/platform/session.hpp"
#include "corvane/testing/check_program.hpp"
#include "windows/pure/injection_records.hpp"
#include "windows/win32_capture.hpp"
#include "windows/win32_injector.hpp"
#include "windows/win32_monitors.hpp"
#include "windows/win32_wide.hpp"

using namespace corvane;
using namespace std::chrono_literals;

namespace corvane {
// Declared by hand, so the parameter type has to stay the same as the Check alias in that file; a
// difference would show only when linking.
void run_clipboard_checks(const std::function<void(bool, const std::string&)>& check);  // clipboard_wintest.cpp
}

namespace {

using wincheck::check;

// Polls `pred` every 10 ms for at most `limit`.
bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look after the deadline catches a condition that came true during the final sleep,
  // and gives a limit of zero one try.
  return pred();
}

POINT cursor() {
  // If the position can't be read, (-1,-1) stays and shows up in the check's text.
  POINT p{-1, -1};
  GetCursorPos(&p);
  return p;
}

std::string point_text(POINT p) {
  std::string s = "(";  // appended step by step: GCC 12 warns falsely on "literal" + string here
  s += std::to_string(p.x);
  s += ',';
  s += std::to_string(p.y);
  s += ')';
  return s;
}

// ---- input that does not come from our injector (dwExtraInfo 0) ---------------------

void raw_key(WORD scan, bool extended, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = scan;
  // Sends by scan code with virtual key 0. The zeroed struct leaves the extra information at 0,
  // which is how the capture tells this input from the injector's.
  in.ki.dwFlags = KEYEVENTF_SCANCODE | (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
  SendInput(1, &in, sizeof(in));
}

void raw_key_tap(WORD scan, bool extended = false) {
  raw_key(scan, extended, false);
  raw_key(scan, extended, true);
}

// The offsets are relative unless the flags contain MOUSEEVENTF_ABSOLUTE. The data word carries
// the wheel amount or the X button number, so a negative wheel amount is passed as its unsigned
// bit pattern.
void raw_mouse(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = dx;
  in.mi.dy = dy;
  in.mi.mouseData = data;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof(in));
}

// ---- an observer with its own low-level hooks ---------------------------------------

struct Seen {
  // Tells which hook made the record. For a key, the point and the mouse data stay zero; for a
  // mouse message, the scan code does. The flags word has different bits for the two kinds.
  bool keyboard = false;
  UINT message = 0;
  DWORD scan = 0;
  DWORD flags = 0;
  // The sender's extra information: INJECTION_TAG for our injector, 0 for the raw_ helpers.
  ULONG_PTR extra = 0;
  POINT pt{};
  DWORD mouse_data = 0;
};

class HookObserver;
// Hook procedures get no context pointer, so they find the observer through this global. Only one
// observer may exist at a time.
HookObserver* OBSERVER = nullptr;

// Installs WH_KEYBOARD_LL and/or WH_MOUSE_LL on a thread of its own and records
// every call. Hooks installed later run first, so an observer started before
// the capture sees only what the capture passes on.
class HookObserver {
 public:
  // Returns once the thread has tried to install its hooks, whether or not that worked;
  // installed() tells the result.
  HookObserver(bool keyboard, bool mouse) {
    // Set before the thread starts, because a hook can be called as soon as it is installed.
    OBSERVER = this;
    thread_ = std::thread([this, keyboard, mouse] { run(keyboard, mouse); });
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return ready_; });
  }
  // The quit message ends the loop in run, which then removes the hooks on the thread that
  // installed them. The global is cleared only after the join, when no hook call can be running.
  ~HookObserver() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    OBSERVER = nullptr;
  }
  bool installed() const { return installed_; }

  void clear() {
    std::lock_guard lk(mu_);
    seen_.clear();
  }
  // Returns a copy, so a caller can walk through it while the hook thread keeps adding records.
  std::vector<Seen> seen() {
    std::lock_guard lk(mu_);
    return seen_;
  }
  bool saw(const std::function<bool(const Seen&)>& match) {
    auto s = seen();
    return std::any_of(s.begin(), s.end(), match);
  }
  bool wait_for_seen(const std::function<bool(const Seen&)>& match, std::chrono::milliseconds limit = 3000ms) {
    return wait_for([&] { return saw(match); }, limit);
  }

  // Called on the observer's own thread while its loop waits for messages. The event is passed on
  // unchanged, so observing does not alter what programs receive.
  static LRESULT CALLBACK keyboard_proc(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && OBSERVER) {
      const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
      OBSERVER->record({true, static_cast<UINT>(w), k->scanCode, k->flags, k->dwExtraInfo, {}, 0});
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  static LRESULT CALLBACK mouse_proc(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && OBSERVER) {
      const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
      OBSERVER->record({false, static_cast<UINT>(w), 0, m->flags, m->dwExtraInfo, m->pt, m->mouseData});
    }
    return CallNextHookEx(nullptr, code, w, l);
  }

 private:
  void record(const Seen& s) {
    std::lock_guard lk(mu_);
    seen_.push_back(s);
  }
  void run(bool keyboard, bool mouse) {
    MSG msg;
    // Posting to a thread fails while it has no message queue, so the queue must exist before
    // thread_id_ is published for the destructor.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // create the message queue
    HMODULE module = GetModuleHandleW(nullptr);
    // Thread id 0 hooks the input of the whole desktop. The system delivers the calls through the
    // installing thread, which is why the message loop below must keep running.
    HHOOK kb = keyboard ? SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_proc, module, 0) : nullptr;
    HHOOK ms = mouse ? SetWindowsHookExW(WH_MOUSE_LL, mouse_proc, module, 0) : nullptr;
    {
      std::lock_guard lk(mu_);
      thread_id_ = GetCurrentThreadId();
      // A hook that was not asked for counts as installed; a requested one needs a handle.
      installed_ = (!keyboard || kb) && (!mouse || ms);
      ready_ = true;
    }
    cv_.notify_all();
    // Ends on the quit message (0) and also on an error (-1), which a plain test for nonzero would
    // take as another message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (kb) UnhookWindowsHookEx(kb);
    if (ms) UnhookWindowsHookEx(ms);
  }

  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Makes the constructor's wait right even if the thread notifies before the wait begins or the
  // wait wakes without a notification.
  bool ready_ = false;
  bool installed_ = false;
  DWORD thread_id_ = 0;
  std::vector<Seen> seen_;
};

// Tells down from up by the flag and not by the message, so the system key messages match as well.
bool is_key(const Seen& s, DWORD scan, bool up) {
  return s.keyboard && s.scan == scan && ((s.flags & LLKHF_UP) != 0) == up;
}

// ---- log lines ----------------------------------------------------------------------

std::ostringstream LOG_TEXT;
std::mutex LOG_MU;

// Must run before the backend logs, because registering a name that already exists throws in
// spdlog. The pattern gives lines such as "info corvane_platform::windows::desktop: now on the
// 'Default' desktop", which test_desktop searches for in this form.
void capture_logs() {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(LOG_TEXT);
  sink->set_pattern("%l %n: %v");
  for (const char* target : {"corvane_platform::windows", "corvane_platform::windows::desktop"}) {
    auto logger = std::make_shared<spdlog::logger>(target, sink);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    spdlog::register_logger(logger);
  }
}

std::string logs() {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
  return LOG_TEXT.str();
}

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// ---- the checks ------------------------------------------------------------------------

void test_monitors() {
  auto listed = make_monitor_source()->list_monitors();
  check(listed.has_value(), "list_monitors succeeds");
  if (!listed) return;
  const auto& ms = *listed;
  check(!ms.empty(), "at least one monitor (" + std::to_string(ms.size()) + ")");
  int primaries = 0;
  bool sane = true;
  for (const auto& m : ms) {
    std::printf("  monitor '%s' %d,%d %dx%d%s\n", m.name.c_str(), m.bounds.x, m.bounds.y, m.bounds.w, m.bounds.h,
                m.primary ? " primary" : "");
    primaries += m.primary ? 1 : 0;
    sane = sane && !m.name.empty() && m.bounds.w >= 1 && m.bounds.h >= 1 && m.bounds.w <= 65536 && m.bounds.h <= 65536;
    if (m.primary) {
      // Windows places the primary monitor's top left corner at the origin; the others may have
      // negative positions, so the general bounds check does not look at x and y.
      check(m.bounds.x == 0 && m.bounds.y == 0 && m.bounds.w == GetSystemMetrics(SM_CXSCREEN) &&
                m.bounds.h == GetSystemMetrics(SM_CYSCREEN),
            "primary monitor covers the primary screen from (0,0)");
    }
  }
  check(sane, "monitor names and bounds are sane");
  check(primaries == 1, "exactly one primary monitor");
}

void test_desktop() {
  // Counted first, so that the check at the end looks only for the one line added by the thread
  // below.
  const std::size_t before = count(logs(), "now on the 'Default' desktop");
  std::string name_before, name_after;
  // Both start at the opposite of the expected value, so a check can pass only through a real
  // answer.
  bool changed_before = false, changed_after = true;
  // A thread's desktop belongs to that thread, so a new one gives the never-switched state and
  // leaves the main thread as it is. The join makes its results readable here.
  std::thread([&] {
    name_before = current_desktop_name();
    changed_before = input_desktop_changed();
    switch_to_input_desktop();
    switch_to_input_desktop();  // same desktop: nothing happens
    name_after = current_desktop_name();
    changed_after = input_desktop_changed();
  }).join();
  check(name_before == "Default", "a thread never switched is on 'Default'");
  check(changed_before, "a thread never switched sees a desktop change");
  check(name_after == "Default", "after the switch the thread records 'Default' (" + name_after + ")");
  check(!changed_after, "after the switch no change is seen");
  check(count(logs(), "info corvane_platform::windows::desktop: now on the 'Default' desktop") == before + 1,
        "the switch is logged once by the desktop target");
}

std::wstring own_path() {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return std::wstring(buf, n);
}

std::string utf8(const std::wstring& w) {
  // The first call only measures. Because the length is passed explicitly, no terminator is
  // counted or written, and the string gets exactly n bytes.
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void test_sessions() {
  const std::string text = describe_session();
  std::printf("  %s\n", text.c_str());
  check(text.starts_with("session ") && text.find(", console session ") != std::string::npos &&
            (text.ends_with(", local session") || text.ends_with(", Remote Desktop session")),
        "describe_session: " + text);
  // The children are started in this process's own session, so the test does not depend on which
  // session has the console.
  DWORD own = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &own);
  // 0xFFFFFFFF is the system's answer when no session is attached to the console.
  check(console_session_active() == (WTSGetActiveConsoleSessionId() != 0xFFFFFFFF), "console_session_active");

  const std::string exe = utf8(own_path());
  // Exit code of a finished child.
  auto child = spawn_in_session("\"" + exe + "\" --exit 3", own);
  check(child.has_value(), "spawn_in_session starts a child" + (child ? "" : ": " + child.error().display()));
  if (child) {
    auto code = child->wait_exit(20000);
    check(code == std::optional<std::uint32_t>(3), "wait_exit returns the exit code 3");
    const auto t0 = std::chrono::steady_clock::now();
    child->terminate();  // already ended: returns without the 5 s wait
    check(std::chrono::steady_clock::now() - t0 < 2s, "terminate on an ended process returns at once");
    // Assigns over an empty object, so the move assignment is tested and not the move constructor.
    SessionProcess moved;
    moved = std::move(*child);
    check(moved.session_id() == own, "a moved SessionProcess keeps its session id");
  }

  // A running child: polling returns nothing; terminate ends it with code 1.
  auto sleeper = spawn_in_session("\"" + exe + "\" --sleep", own);
  if (sleeper) {
    // A zero timeout only polls, so this must come before terminate; the poll after it shows that
    // terminate returns with the process already ended.
    check(!sleeper->wait_exit(0).has_value(), "wait_exit(0) on a running process returns nothing");
    sleeper->terminate();
    check(sleeper->wait_exit(0) == std::optional<std::uint32_t>(1), "terminate ends the process with code 1");
  } else {
    check(false, "spawn_in_session starts a sleeping child: " + sleeper.error().display());
  }

  // A command line outside ASCII arrives unchanged.
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::string out = utf8(tmp) + "corvane-wintest-args.txt";
  // Removes the output of an earlier run, which could otherwise let the comparison pass without
  // the child having written anything.
  DeleteFileW(win::wide_nul(out).c_str());
  // UTF-8 bytes of two, three and four byte characters. The e is written as \x65 because a plain e
  // after \x9f would be read as another hex digit.
  const std::string arg = "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x98\x80";
  // The last argument is left unquoted and splits at its spaces in the child. That does no harm,
  // since the child writes its raw command line and only the end of it is compared.
  auto echo = spawn_in_session("\"" + exe + "\" --echo \"" + out + "\" " + arg, own);
  bool same = false;
  if (echo && echo->wait_exit(20000) == std::optional<std::uint32_t>(0)) {
    if (FILE* f = _wfopen(win::wide_nul(out).c_str(), L"rb")) {
      char buf[4096];
      const std::size_t n = std::fread(buf, 1, sizeof buf, f);
      std::fclose(f);
      same = std::string(buf, n).ends_with(" " + arg);
    }
  }
  check(same, "a non-ASCII command line reaches the child unchanged");
  DeleteFileW(win::wide_nul(out).c_str());

  auto bad = spawn_in_session("C:\\nowhere\\missing-program.exe", own);
  check(!bad && bad.error().display().starts_with("CreateProcessAsUserW failed: "),
        "a missing program fails with \"CreateProcessAsUserW failed: {}\"" +
            (bad ? std::string() : " (" + bad.error().display() + ")"));
}

// Absolute moves and warps while no mouse hook is installed.
void test_cursor_without_hooks() {
  WindowsInjector inj;
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // The first and last pixel of the virtual desktop test both ends of the 0 to 65535 range; the
  // other two lie between.
  const POINT targets[] = {
      {left, top}, {left + 123, top + 45}, {left + w / 2, top + h / 3}, {left + w - 1, top + h - 1}};
  for (POINT t : targets) {
    auto r = inj.move_absolute(t.x, t.y);
    const bool arrived = wait_for(
        [&] {
          POINT c = cursor();
          // One pixel of tolerance, because the position is truncated on its way through the 0 to
          // 65535 scale. Injected moves also take effect with a delay, hence the polling.
          return std::abs(c.x - t.x) <= 1 && std::abs(c.y - t.y) <= 1;
        },
        2000ms);
    check(r.has_value() && arrived,
          "move_absolute to " + point_text(t) + " puts the cursor there (at " + point_text(cursor()) + ")");
  }
  // Never started in this test, so the warp is tried without the capture's hooks. It is compared
  // at once and exactly, unlike the injected moves.
  WindowsCapture capture(71);
  auto r = capture.warp_cursor(200, 150);
  check(r.has_value() && cursor().x == 200 && cursor().y == 150,
        "warp_cursor(200,150) moves the cursor (at " + point_text(cursor()) + ")");
}

void test_injection_seen_by_hooks() {
  HookObserver obs(true, true);
  check(obs.installed(), "the observer's low-level hooks are installed");
  WindowsInjector inj;

  auto tagged = [](const Seen& s) { return s.extra == INJECTION_TAG; };
  // The first usage needs the extended flag: scan 0x52 without it is a different key, on the
  // number pad. The other two must arrive without the flag.
  for (const auto& [hid, scan, ext] :
       {std::tuple{std::uint16_t{73}, DWORD{0x52}, true}, std::tuple{std::uint16_t{71}, DWORD{0x46}, false},
        std::tuple{std::uint16_t{4}, DWORD{0x1E}, false}}) {
    obs.clear();
    const bool ok = inj.key(hid, true).has_value() && inj.key(hid, false).has_value();
    const bool down = obs.wait_for_seen([&](const Seen& s) { return is_key(s, scan, false); });
    const bool up = obs.wait_for_seen([&](const Seen& s) { return is_key(s, scan, true); });
    // Stays true if no record matches, so the check also needs down and up, which prove that both
    // were recorded.
    bool marked = true;
    for (const auto& s : obs.seen()) {
      if (s.keyboard && s.scan == scan) {
        marked = marked && tagged(s) && ((s.flags & LLKHF_EXTENDED) != 0) == ext && (s.flags & LLKHF_INJECTED);
      }
    }
    check(ok && down && up && marked, "injected key " + std::to_string(hid) +
                                          " reaches a low-level hook with its scan code, extended flag and marker");
  }

  obs.clear();
  // Neither the key nor the button is released by hand, so the up messages seen below can come
  // only from release_all.
  inj.key(225, true);
  inj.button(PointerButton::Middle, true);
  auto released = inj.release_all();
  const bool shift_up =
      obs.wait_for_seen([](const Seen& s) { return is_key(s, 0x2A, true) && s.extra == INJECTION_TAG; });
  const bool middle_up =
      obs.wait_for_seen([](const Seen& s) { return s.message == WM_MBUTTONUP && s.extra == INJECTION_TAG; });
  check(released.has_value() && shift_up && middle_up && inj.held().keys().empty() && inj.held().buttons().empty(),
        "release_all releases the held key and button");

  auto unmapped = inj.key(0x32, true);
  check(!unmapped && unmapped.error().display() == "unmapped key 0x32", "key 0x32 fails with \"unmapped key 0x32\"");

  obs.clear();
  auto wheeled = inj.wheel(120, -240);
  // The horizontal message is sent last, so once it is recorded the vertical one is too.
  obs.wait_for_seen([](const Seen& s) { return s.message == WM_MOUSEHWHEEL; });
  std::vector<Seen> wheels;
  for (const auto& s : obs.seen()) {
    if (s.message == WM_MOUSEWHEEL || s.message == WM_MOUSEHWHEEL) wheels.push_back(s);
  }
  // The amount is the signed upper half of the mouse data: -240 arrives there as 0xFF10 and reads
  // as 65296 without the cast.
  check(wheeled.has_value() && wheels.size() == 2 && wheels[0].message == WM_MOUSEWHEEL &&
            static_cast<short>(HIWORD(wheels[0].mouse_data)) == -240 && wheels[1].message == WM_MOUSEHWHEEL &&
            static_cast<short>(HIWORD(wheels[1].mouse_data)) == 120 && tagged(wheels[0]) && tagged(wheels[1]),
        "wheel(120,-240) sends the vertical -240 before the horizontal 120, both marked");

  obs.clear();
  inj.button(PointerButton::X1, true);
  inj.button(PointerButton::X1, false);
  check(obs.wait_for_seen(
            [&](const Seen& s) { return s.message == WM_XBUTTONUP && HIWORD(s.mouse_data) == XBUTTON1 && tagged(s); }),
        "an injected X1 button reaches a low-level hook as XBUTTON1 with the marker");
}

// Collects capture events until `probe` arrives (or the time runs out).
std::vector<InputEvent> events_until(Receiver<InputEvent>& rx, const InputEvent& probe,
                                     std::chrono::milliseconds limit = 3000ms) {
  // The result includes the probe when it came; after a timeout it holds what arrived until then.
  // Events behind the probe stay in the channel for the next call.
  std::vector<InputEvent> got;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::optional<InputEvent> ev;
    if (rx.try_recv(ev) == RecvStatus::Item) {
      got.push_back(*ev);
      if (*ev == probe) return got;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  return got;
}

// Left Shift, not from our injector: reported in both states.
const InputEvent PROBE_UP = input::Key{225, false, false};
// Input is delivered in the order it was sent, so once this key's up event arrives, everything
// sent before it has been handled. The tap adds two events, which the checks for exactly two count
// on.
void send_probe() { raw_key_tap(0x2A); }

bool contains(const std::vector<InputEvent>& evs, const InputEvent& e) {
  return std::find(evs.begin(), evs.end(), e) != evs.end();
}

// Forgets everything the capture reported so far: up to a probe key sent now.
void drain(Receiver<InputEvent>& rx) {
  // An event still on its way would otherwise be taken for a result of the next check.
  send_probe();
  events_until(rx, PROBE_UP);
}

void test_capture() {
  HookObserver obs(true, true);  // installed first, so it runs after the capture's hooks
  auto [tx, rx] = make_channel<InputEvent>(0);
  WindowsCapture capture(71);  // Scroll Lock locks
  auto started = capture.start(sink_into(std::move(tx)));
  check(started.has_value(), "capture starts");
  if (!started) return;

  // The hooks are in place once a key comes through.
  bool ready = false;
  // Keys sent before the hooks are installed are lost, so one probe would not do. Fifty tries of
  // 200 ms give the capture thread about 10 s.
  for (int i = 0; i < 50 && !ready; ++i) {
    send_probe();
    ready = contains(events_until(rx, PROBE_UP, 200ms), PROBE_UP);
  }
  check(ready, "the capture thread reports keys");
  drain(rx);

  // Uses a channel of its own, so the refused start can't disturb the receiver of the running
  // capture.
  auto second = make_channel<InputEvent>(0);
  auto again = capture.start(sink_into(std::move(second.tx)));
  check(!again && again.error().display() == "capture already started", "a second start fails");

  WindowsInjector inj;
  // Looks once without waiting, so a finding of not seen means something only after a later event
  // has reached the observer.
  auto kb_seen = [&](DWORD scan) { return obs.saw([&](const Seen& s) { return s.keyboard && s.scan == scan; }); };
  // Works only while not captured; once captured, the probe is swallowed and never gets to the
  // observer.
  auto probe_seen = [&] { return obs.wait_for_seen([](const Seen& s) { return is_key(s, 0x2A, true); }); };

  // Not captured: keys are reported and passed on, the lock key is swallowed.
  obs.clear();
  raw_key_tap(0x1E);
  send_probe();
  auto evs = events_until(rx, PROBE_UP);
  // The probe was sent after the lock key's tap and comes through, so a missing 0x46 was swallowed
  // and is not merely late.
  probe_seen();
  check(contains(evs, input::Key{4, true, false}) && contains(evs, input::Key{4, false, false}) && kb_seen(0x1E),
        "not captured: a key is reported (down and up) and passed on");

  obs.clear();
  raw_key_tap(0x46);
  send_probe();
  evs = events_until(rx, PROBE_UP);
  probe_seen();
  check(contains(evs, input::Key{71, true, false}) && contains(evs, input::Key{71, false, false}) && !kb_seen(0x46),
        "not captured: the lock key is reported and swallowed");

  obs.clear();
  inj.key(5, true);
  inj.key(5, false);
  send_probe();
  evs = events_until(rx, PROBE_UP);
  probe_seen();
  // The two events are the probe's own down and up, so the injected key added none. Scan 0x30
  // belongs to usage 5.
  check(evs.size() == 2 && kb_seen(0x30), "our own injected keys are neither reported nor swallowed");

  // Capture on: the cursor is parked at the primary screen's centre.
  const POINT centre{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
  check(capture.set_captured(true).has_value(), "set_captured(true) succeeds");
  // Read without waiting: the cursor must already be parked when set_captured returns. A 1920 by
  // 1080 screen gives (960,540).
  check(cursor().x == centre.x && cursor().y == centre.y,
        "set_captured(true) parks the cursor at " + point_text(centre) + " (at " + point_text(cursor()) + ")");

  obs.clear();
  raw_key_tap(0x1E);
  send_probe();
  evs = events_until(rx, PROBE_UP);
  inj.key(5, true);  // marked: passes through to the observer
  inj.key(5, false);
  // The capture now swallows the probe, so the marked key sent last takes its place: once it is
  // seen, 0x1E and 0x2A would have been seen too.
  obs.wait_for_seen([](const Seen& s) { return is_key(s, 0x30, true); });
  check(contains(evs, input::Key{4, true, false}) && contains(evs, input::Key{4, false, false}) && !kb_seen(0x1E) &&
            !kb_seen(0x2A),
        "captured: a key is reported and swallowed");
  check(kb_seen(0x30), "captured: our own injected key passes through");

  obs.clear();
  raw_key_tap(0x59);  // no row in the key table
  send_probe();
  evs = events_until(rx, PROBE_UP);
  // A key without a table row has no usage to report, so it is left to the local programs even
  // while captured. Only the probe's two events come in.
  check(obs.wait_for_seen([](const Seen& s) { return is_key(s, 0x59, true); }, 1000ms) && evs.size() == 2,
        "captured: an unmapped key passes through unreported");

  obs.clear();
  raw_mouse(MOUSEEVENTF_LEFTDOWN);
  raw_mouse(MOUSEEVENTF_LEFTUP);
  raw_mouse(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-120));
  raw_mouse(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON2);
  raw_mouse(MOUSEEVENTF_XUP, 0, 0, XBUTTON2);
  send_probe();
  evs = events_until(rx, PROBE_UP);
  // The marked right button comes last and passes through, which closes the observer's record for
  // the two checks below.
  inj.button(PointerButton::Right, true);
  inj.button(PointerButton::Right, false);
  obs.wait_for_seen([](const Seen& s) { return s.message == WM_RBUTTONUP; });
  const std::vector<InputEvent> mouse_expected = {
      input::Button{PointerButton::Left, true}, input::Button{PointerButton::Left, false}, input::Wheel{0, -120},
      input::Button{PointerButton::X2, true},   input::Button{PointerButton::X2, false},
  };
  // The search wants the five events directly one after another, so an extra event between them
  // fails the check, while events before or after are allowed.
  check(std::search(evs.begin(), evs.end(), mouse_expected.begin(), mouse_expected.end()) != evs.end(),
        "captured: buttons and wheel are reported in order");
  // Covers every mouse message, moves included: while captured, none without the marker may get
  // past the capture.
  check(!obs.saw([](const Seen& s) { return !s.keyboard && s.extra != INJECTION_TAG; }),
        "captured: mouse input is swallowed");
  check(obs.saw([](const Seen& s) { return s.message == WM_RBUTTONUP && s.extra == INJECTION_TAG; }),
        "captured: our own injected button passes through");

  raw_mouse(MOUSEEVENTF_MOVE, 7, 0);
  send_probe();
  evs = events_until(rx, PROBE_UP);
  const bool relative = std::any_of(evs.begin(), evs.end(), [](const InputEvent& e) {
    const auto* m = std::get_if<input::MoveRelative>(&e);
    // Only direction and axis are checked, because the system's pointer speed and acceleration may
    // turn the 7 units into another distance.
    return m && m->dx > 0 && m->dy == 0;
  });
  check(relative, "captured: motion is reported as a relative move");

  // Capture off: the cursor stays; after a warp, motion is measured from the warp point.
  const POINT parked = cursor();
  check(capture.set_captured(false).has_value(), "set_captured(false) succeeds");
  // The cursor moves only when the caller warps it, so ending the capture must leave it at the
  // spot read just before.
  check(cursor().x == parked.x && cursor().y == parked.y, "set_captured(false) leaves the cursor where it is");
  auto warped = capture.warp_cursor(400, 300);
  check(warped.has_value(), "warp_cursor succeeds while the hooks run");
  const win::VirtualDesktop desk{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // Uses the injector's own conversion but is sent without the marker, so the capture reports the
  // move as if a real mouse had made it.
  const auto rec = win::absolute_move_record(410, 305, desk);
  // Comes after the warp, so that a move caused by the warp itself is not taken for the one
  // measured below.
  drain(rx);
  raw_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, rec.dx, rec.dy);
  send_probe();
  evs = events_until(rx, PROBE_UP);
  std::optional<input::MoveAbsolute> abs_move;
  // Keeps the last absolute move, so an earlier one in the list does not count.
  for (const auto& e : evs) {
    if (const auto* m = std::get_if<input::MoveAbsolute>(&e)) abs_move = *m;
  }
  // The position may be a pixel off through rounding, but the offsets must fit the reported
  // position exactly: x 410 needs dx 10, and x 409 needs dx 9.
  check(abs_move && std::abs(abs_move->x - 410) <= 1 && std::abs(abs_move->y - 305) <= 1 &&
            abs_move->dx == abs_move->x - 400 && abs_move->dy == abs_move->y - 300,
        "not captured: motion after a warp is reported as an absolute move relative to the warp point" +
            (abs_move ? " (" + std::to_string(abs_move->x) + "," + std::to_string(abs_move->y) + " d " +
                            std::to_string(abs_move->dx) + "," + std::to_string(abs_move->dy) + ")"
                      : std::string()));
}

// Expects argv[1] to exist, which main ensures. An unknown mode or a missing argument ends with
// code 2, which the parent's checks don't accept.
int child_mode(int argc, char** argv) {
  const std::string mode = argv[1];
  if (mode == "--exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "--sleep") {
    // Long enough for the parent to find the child running, yet limited, so a child that is never
    // terminated still goes away.
    Sleep(30000);
    return 0;
  }
  if (mode == "--echo" && argc > 2) {
    // Writes the raw UTF-16 command line as UTF-8 to the file named by the second argument.
    int n = 0;
    // The narrow argv has passed through the system code page and may have lost characters, so the
    // path and the text both come from the wide command line.
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    // The program, the mode and the file name must be there: wargv[2] is the file to write.
    if (!wargv || n < 3) return 2;
    FILE* f = _wfopen(wargv[2], L"wb");
    if (!f) return 2;
    const std::string line = utf8(GetCommandLineW());
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return 0;
  }
  return 2;
}

// A crash ends the run with a FAIL line instead of waiting for a debugger.
LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
  std::printf("FAIL crashed with exception 0x%lx at %p\n", info->ExceptionRecord->ExceptionCode,
              info->ExceptionRecord->ExceptionAddress);
  // TerminateProcess skips the normal exit work, so buffered output, the FAIL line included, would
  // be lost without this flush. Code 101 lies above the cap of 100 failures and so marks a crash.
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 101);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  // Without this, a failure could open a dialog and leave an unattended run waiting. Child
  // processes inherit the mode.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(report_crash);
  // Has to come before the tests: a child that ran them would start children of its own.
  if (argc > 1) return child_mode(argc, argv);
  capture_logs();
  test_monitors();
  test_desktop();
  test_sessions();
  // Must stay before test_capture, whose hooks remain installed until the process ends.
  test_cursor_without_hooks();
  test_injection_seen_by_hooks();
  test_capture();
  run_clipboard_checks(check);
  // Taken while everything still runs; the exit that follows skips destructors and so does not
  // wait for the capture thread.
  const int rc = wincheck::finish();
  // The capture thread runs until the process ends.
  std::_Exit(rc);
}
