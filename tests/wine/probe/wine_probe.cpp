// A helper that the Wine tests run beside corvane.exe on Wine's desktop: it stands in
// for the local user (input that no injector marked, as a mouse and keyboard give it)
// and watches what reaches the desktop.
//
//   wine_probe.exe watch FILE SECONDS     one line per key seen by a low-level keyboard
//                                         hook ("key SCAN down|up EXTRA") and per cursor
//                                         position ("cursor X Y"), after a "ready" line
//   wine_probe.exe cross X Y SECONDS      every 200 ms: the cursor to X-40,Y, then a move
//                                         to X,Y, until the cursor is parked at the screen's
//                                         centre (focus went to another computer; exit 0) or
//                                         time runs out (exit 1)
//   wine_probe.exe move DX DY COUNT       COUNT relative moves, 20 ms apart
//   wine_probe.exe keys SCAN...           a press and release of each scan code (hex)
//   wine_probe.exe chord SCAN...          presses the keys in order, releases them in reverse
//   wine_probe.exe wait SECONDS           nothing, for that long: an ordinary process of the
//                                         session (Wine ends its service manager, and every
//                                         service, soon after the last one has ended)
//   wine_probe.exe clip-put-text TEXT     TEXT on the clipboard as CF_UNICODETEXT, alone
//   wine_probe.exe clip-put-png FILE      the bytes of FILE on the clipboard as "PNG", alone
//   wine_probe.exe clip-wait-text TEXT SECONDS
//                                         every 50 ms: reads CF_UNICODETEXT until it is TEXT
//                                         (exit 0) or time runs out (exit 1; the last text
//                                         read, as UTF-8, on standard output)
//   wine_probe.exe clip-wait-png FILE SECONDS
//                                         every 50 ms: looks for "PNG" on the clipboard until
//                                         it is there (its bytes saved in FILE, exit 0) or time
//                                         runs out (exit 1)
//
// The clipboard modes use the system calls alone, as any other program of the desktop does.
//
// The watcher installs no mouse hook: under Wine a mouse hook keeps injected moves
// from moving the cursor. Every mode ends by itself.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

FILE* g_out = nullptr;

void emit(const std::string& line) {
  std::fputs((line + "\n").c_str(), g_out);
  std::fflush(g_out);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    const bool down = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
    char line[96];
    std::snprintf(line, sizeof line, "key %lx %s %llx", static_cast<unsigned long>(info->scanCode),
                  down ? "down" : "up", static_cast<unsigned long long>(info->dwExtraInfo));
    emit(line);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

int watch(const wchar_t* file, int seconds) {
  g_out = _wfopen(file, L"wb");
  if (g_out == nullptr) return 2;
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, GetModuleHandleW(nullptr), 0);
  if (hook == nullptr) return 3;
  emit("ready");
  POINT last{-100000, -100000};
  const auto end = steady_clock::now() + std::chrono::seconds(seconds);
  while (steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    POINT p{};
    if (GetCursorPos(&p) && (p.x != last.x || p.y != last.y)) {
      last = p;
      emit("cursor " + std::to_string(p.x) + " " + std::to_string(p.y));
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  UnhookWindowsHookEx(hook);
  std::fclose(g_out);
  return 0;
}

void send_mouse(DWORD flags, LONG dx, LONG dy) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = dx;
  in.mi.dy = dy;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}

void move_to(int x, int y) {
  const LONG vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const LONG vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const auto norm = [](LONG v, LONG origin, LONG extent) {
    return static_cast<LONG>((static_cast<long long>(v) - origin) * 65535 / (extent > 1 ? extent - 1 : 1));
  };
  send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, norm(x, vx, vw), norm(y, vy, vh));
}

bool parked() {
  POINT p{};
  return GetCursorPos(&p) && p.x == GetSystemMetrics(SM_CXSCREEN) / 2 && p.y == GetSystemMetrics(SM_CYSCREEN) / 2;
}

int cross(int x, int y, int seconds) {
  const auto end = steady_clock::now() + std::chrono::seconds(seconds);
  while (steady_clock::now() < end) {
    SetCursorPos(x - 40, y);
    move_to(x - 40, y);
    move_to(x, y);
    for (int i = 0; i < 20; ++i) {
      if (parked()) return 0;
      std::this_thread::sleep_for(10ms);
    }
  }
  return 1;
}

int move(int dx, int dy, int count) {
  for (int i = 0; i < count; ++i) {
    send_mouse(MOUSEEVENTF_MOVE, dx, dy);
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

void send_key(const wchar_t* code, bool up) {
  const auto scan = static_cast<WORD>(std::wcstoul(code, nullptr, 16));
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = static_cast<WORD>(scan & 0xFF);
  in.ki.dwFlags =
      KEYEVENTF_SCANCODE | ((scan & 0xE000) == 0xE000 ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
  SendInput(1, &in, sizeof in);
  std::this_thread::sleep_for(20ms);
}

int keys(int argc, wchar_t** argv) {
  for (int i = 2; i < argc; ++i) {
    send_key(argv[i], false);
    send_key(argv[i], true);
  }
  return 0;
}

int chord(int argc, wchar_t** argv) {
  for (int i = 2; i < argc; ++i) send_key(argv[i], false);
  for (int i = argc - 1; i >= 2; --i) send_key(argv[i], true);
  return 0;
}

// A message-only window of this program, the owner of what it puts on the clipboard.
HWND clipboard_window() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CorvaneWineProbeClipboard";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// Opens the clipboard, trying for up to a second while another program holds it.
bool open_clipboard(HWND owner) {
  for (int i = 0; i < 100; ++i) {
    if (OpenClipboard(owner)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

int clip_put(UINT format, const void* data, std::size_t size) {
  const HWND owner = clipboard_window();
  if (owner == nullptr || !open_clipboard(owner)) return 2;
  bool ok = EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (ok && h != nullptr) {
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    ok = SetClipboardData(format, h) != nullptr;
    if (!ok) GlobalFree(h);
  } else {
    ok = false;
  }
  CloseClipboard();
  DestroyWindow(owner);
  return ok ? 0 : 3;
}

std::optional<std::vector<std::uint8_t>> clip_get(HWND owner, UINT format) {
  if (!open_clipboard(owner)) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> out;
  if (HANDLE h = GetClipboardData(format)) {
    if (const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h))) out.emplace(p, p + GlobalSize(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

int clip_put_text(const wchar_t* text) {
  return clip_put(CF_UNICODETEXT, text, (std::wcslen(text) + 1) * sizeof(wchar_t));
}

int clip_put_png(const wchar_t* file) {
  FILE* f = _wfopen(file, L"rb");
  if (f == nullptr) return 2;
  std::vector<char> bytes;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return clip_put(RegisterClipboardFormatW(L"PNG"), bytes.data(), bytes.size());
}

int clip_wait_text(const wchar_t* want, int seconds) {
  const HWND owner = clipboard_window();
  std::wstring last;
  const auto end = steady_clock::now() + std::chrono::seconds(seconds);
  while (steady_clock::now() < end) {
    if (auto bytes = clip_get(owner, CF_UNICODETEXT)) {
      const auto* w = reinterpret_cast<const wchar_t*>(bytes->data());
      last.assign(w, wcsnlen(w, bytes->size() / sizeof(wchar_t)));
      if (last == want) return 0;
    }
    std::this_thread::sleep_for(50ms);
  }
  std::string utf8(static_cast<std::size_t>(last.size()) * 4 + 1, '\0');
  utf8.resize(
      static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, last.c_str(), static_cast<int>(last.size()), utf8.data(),
                                                   static_cast<int>(utf8.size()), nullptr, nullptr)));
  std::fputs(("last text: " + utf8 + "\n").c_str(), stdout);
  return 1;
}

int clip_wait_png(const wchar_t* file, int seconds) {
  const HWND owner = clipboard_window();
  const UINT png = RegisterClipboardFormatW(L"PNG");
  const auto end = steady_clock::now() + std::chrono::seconds(seconds);
  while (steady_clock::now() < end) {
    if (IsClipboardFormatAvailable(png)) {
      if (auto bytes = clip_get(owner, png)) {
        FILE* f = _wfopen(file, L"wb");
        if (f == nullptr) return 2;
        const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
        return std::fclose(f) == 0 && ok ? 0 : 2;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return 1;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 64;
  const std::wstring mode = argv[1];
  const auto num = [&](int i) { return i < argc ? static_cast<int>(std::wcstol(argv[i], nullptr, 10)) : 0; };
  if (mode == L"watch" && argc == 4) return watch(argv[2], num(3));
  if (mode == L"cross" && argc == 5) return cross(num(2), num(3), num(4));
  if (mode == L"move" && argc == 5) return move(num(2), num(3), num(4));
  if (mode == L"keys" && argc >= 3) return keys(argc, argv);
  if (mode == L"chord" && argc >= 3) return chord(argc, argv);
  if (mode == L"clip-put-text" && argc == 3) return clip_put_text(argv[2]);
  if (mode == L"clip-put-png" && argc == 3) return clip_put_png(argv[2]);
  if (mode == L"clip-wait-text" && argc == 4) return clip_wait_text(argv[2], num(3));
  if (mode == L"clip-wait-png" && argc == 4) return clip_wait_png(argv[2], num(3));
  if (mode == L"wait" && argc == 3) {
    Sleep(static_cast<DWORD>(num(2)) * 1000);
    return 0;
  }
  return 64;
}
