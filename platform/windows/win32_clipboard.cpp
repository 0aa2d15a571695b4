/*
 * Reads and writes the Windows clipboard as text, HTML and images through a message-only window
 * that lives on its own thread. The read and write methods take the object's mutex, create the
 * window on first use and hand a closure to Window::call, which queues it, posts a message and
 * waits a bounded time for the result. The window thread runs the closures in order, and each
 * opens the clipboard through a scope object that closes it again. The change counter bypasses all
 * this and asks the system directly.
 */
#include "win32_clipboard.hpp"
#include "corvane/core/thread_name.hpp"

#include <windows.h>

#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "windows/pure/clipboard_dib.hpp"
#include "windows/pure/clipboard_html.hpp"
#include "windows/pure/texts.hpp"
#include "windows/pure/wide_text.hpp"

// Present in kernel32 since Windows 10 1607; mingw-w64 10 lacks the declaration.

namespace corvane {

namespace {

// Only a wake-up call without data; the work itself waits in commands_.
constexpr UINT WM_RUN_COMMANDS = WM_APP + 1;
constexpr auto COMMAND_TIMEOUT = std::chrono::seconds(5);  // longest wait for the window thread
constexpr const wchar_t* WINDOW_CLASS = L"CorvaneClipboardWindow";

// Reads the thread's last error when called, so it must come before any other system call that
// could overwrite it.
PlatformError last_error(std::string_view call) {
  return PlatformError::failed(win::failed_call_text(call, GetLastError()));
}

// Registering the same name again returns the same id, so nothing needs to be cached. The result
// is 0 on failure, which format_bytes treats as an absent format.
UINT format_id(const wchar_t* name) { return RegisterClipboardFormatW(name); }
UINT html_format() { return format_id(L"HTML Format"); }
UINT png_format() { return format_id(L"PNG"); }
// A program adds this format to ask clipboard monitors to leave its content alone; both read
// methods then report an empty clipboard.
UINT exclude_format() { return format_id(L"ExcludeClipboardContentFromMonitorProcessing"); }

// The clipboard, open for one operation.
class OpenClipboardScope {
 public:
  // Another program may hold the clipboard for a moment, so opening is retried with a pause. The
  // last failure returns before the Sleep: 5 tries would make 4 pauses. The pauses block the
  // window thread, so they use up part of the caller's COMMAND_TIMEOUT.
  static PlatformResult<OpenClipboardScope> open(HWND owner) {
    for (int attempt = 1;; ++attempt) {
      if (OpenClipboard(owner)) return OpenClipboardScope();
      const DWORD code = GetLastError();
      if (attempt == CLIPBOARD_OPEN_TRIES) {
        return std::unexpected(PlatformError::failed("the clipboard is held by another program (" +
                                                     win::failed_call_text("OpenClipboard", code) + ")"));
      }
      Sleep(static_cast<DWORD>(CLIPBOARD_OPEN_PAUSE.count()));
    }
  }
  // The source gives up its claim, so moving the scope into a PlatformResult does not close the
  // clipboard early or twice.
  OpenClipboardScope(OpenClipboardScope&& o) noexcept : open_(o.open_) { o.open_ = false; }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(OpenClipboardScope&&) = delete;
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }

 private:
  OpenClipboardScope() = default;
  bool open_ = true;
};

// The bytes of a clipboard format while the clipboard is open; nothing when absent.
std::optional<std::vector<std::uint8_t>> format_bytes(UINT format) {
  if (format == 0 || !IsClipboardFormatAvailable(format)) return std::nullopt;
  // The handle still belongs to the clipboard, so it is copied from and never freed here.
  HANDLE h = GetClipboardData(format);
  if (h == nullptr) return std::nullopt;
  // This is the size of the memory block, which can be larger than what the other program asked
  // for, so trailing bytes may follow the real data.
  const SIZE_T size = GlobalSize(h);
  const void* p = GlobalLock(h);
  if (p == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + size);
  GlobalUnlock(h);
  return bytes;
}

// Places `bytes` on the open clipboard as `format`.
PlatformResult<void> put_format(UINT format, std::span<const std::uint8_t> bytes) {
  // SetClipboardData requires movable memory, hence the lock and unlock around the copy.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (h == nullptr) return std::unexpected(last_error("GlobalAlloc"));
  void* p = GlobalLock(h);
  if (p == nullptr) {
    GlobalFree(h);
    return std::unexpected(last_error("GlobalLock"));
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  if (SetClipboardData(format, h) == nullptr) {
    // The error is taken before GlobalFree can change it. After a failed SetClipboardData the
    // memory is still ours to free.
    const auto error = last_error("SetClipboardData");
    GlobalFree(h);
    return std::unexpected(error);
  }
  return {};  // the clipboard owns the memory now
}

// Gives the UTF-16 units as raw bytes, two for each unit: 3 units become 6 bytes.
std::vector<std::uint8_t> wide_bytes(std::string_view utf8) {
  const std::u16string w = win::to_wide_nul(utf8);
  const auto* p = reinterpret_cast<const std::uint8_t*>(w.data());
  return std::vector<std::uint8_t>(p, p + w.size() * sizeof(char16_t));
}

// Replaces the clipboard's content with `formats`, in one opening.
PlatformResult<void> replace_content(HWND owner,
                                     const std::vector<std::pair<UINT, std::vector<std::uint8_t>>>& formats) {
  auto scope = OpenClipboardScope::open(owner);
  if (!scope) return std::unexpected(scope.error());
  // Emptying also makes the owner window the clipboard's owner, which SetClipboardData relies on.
  // From here the old content is gone; if a later format fails, those already placed remain.
  if (!EmptyClipboard()) return std::unexpected(last_error("EmptyClipboard"));
  for (const auto& [format, bytes] : formats) {
    if (auto put = put_format(format, bytes); !put) return put;
  }
  return {};
}

}  // namespace

// The message-only window and its thread.
class Win32Clipboard::Window {
 public:
  // DestroyWindow works only on the thread that created the window, so the close is posted.
  // WM_CLOSE destroys the window, WM_DESTROY posts the quit message, the loop in run ends and the
  // join returns. After a failed start hwnd_ is null and the thread ends by itself.
  ~Window() {
    if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

  // Blocks until the window exists or its creation failed, which also keeps the local promise
  // alive while run uses it by reference.
  PlatformResult<void> start() {
    std::promise<PlatformResult<HWND>> ready;
    auto created = ready.get_future();
    try {
      thread_ = std::thread([this, &ready] { run(ready); });
    } catch (const std::system_error& e) {
      return std::unexpected(PlatformError::failed(e.what()));
    }
    auto hwnd = created.get();
    if (!hwnd) return std::unexpected(hwnd.error());
    hwnd_ = *hwnd;
    return {};
  }

  // Runs `fn` on the window thread and waits (bounded) for its result.
  template <typename T>
  PlatformResult<T> call(std::function<PlatformResult<T>(HWND)> fn) {
    // Shared because std::function needs a copyable closure and a promise is not one, and because
    // the command may still use it after a timed-out caller has returned.
    auto done = std::make_shared<std::promise<PlatformResult<T>>>();
    auto result = done->get_future();
    {
      std::lock_guard lk(mu_);
      // Queued before the message is posted, so the window thread finds the command when it wakes.
      commands_.push_back([fn = std::move(fn), done, hwnd = hwnd_] { done->set_value(fn(hwnd)); });
    }
    if (!PostMessageW(hwnd_, WM_RUN_COMMANDS, 0, 0)) return std::unexpected(last_error("PostMessageW"));
    // A timeout ends only the waiting. The command is not cancelled and can still run later, so a
    // write reported as failed may yet take effect.
    if (result.wait_for(COMMAND_TIMEOUT) != std::future_status::ready) {
      return std::unexpected(PlatformError::failed("the clipboard window did not answer"));
    }
    try {
      return result.get();
    } catch (const std::future_error&) {  // the window thread ended without running it
      return std::unexpected(PlatformError::failed("the clipboard window is gone"));
    }
  }

 private:
  // A static function, as Windows needs a plain pointer; the object comes from the window's user
  // data. That is still null for the messages sent during CreateWindowExW, which go to the default
  // branch.
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
      case WM_RUN_COMMANDS:
        if (self) self->run_commands();
        return 0;
      case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, w, l);
    }
  }

  void run(std::promise<PlatformResult<HWND>>& ready) {
    name_this_thread("corvane-clipwin");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = WINDOW_CLASS;
    // The class is never unregistered, so a later Window in the same process finds it there and
    // uses it again.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      ready.set_value(std::unexpected(last_error("RegisterClassExW")));
      return;
    }
    HWND hwnd = CreateWindowExW(0, WINDOW_CLASS, L"Corvane clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
    if (hwnd == nullptr) {
      ready.set_value(std::unexpected(last_error("CreateWindowExW")));
      return;
    }
    // Must come before the handle is published, or an early WM_RUN_COMMANDS would find no object
    // and leave its command waiting.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ready.set_value(hwnd);
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Commands that came too late are dropped: their callers see the window gone.
    std::lock_guard lk(mu_);
    commands_.clear();
  }

  // Drains the whole queue, so one message may serve several commands. With two queued, the first
  // message runs both and the second finds the queue empty.
  void run_commands() {
    for (;;) {
      std::function<void()> c;
      {
        std::lock_guard lk(mu_);
        if (commands_.empty()) return;
        c = std::move(commands_.front());
        commands_.pop_front();
      }
      // Runs without the lock, so a slow clipboard operation does not stop others from queueing.
      c();
    }
  }

  // Set by start before call can be used; the window thread works with its own copy of the handle.
  HWND hwnd_ = nullptr;
  std::thread thread_;
  // Guards commands_ only.
  std::mutex mu_;
  std::deque<std::function<void()>> commands_;
};

Win32Clipboard::Win32Clipboard() = default;
// Defined here because destroying window_ needs the complete Window type.
Win32Clipboard::~Win32Clipboard() = default;

// Callers hold mu_, so two threads cannot both create the window. A failed start leaves window_
// empty, and the next operation tries again.
PlatformResult<Win32Clipboard::Window*> Win32Clipboard::window() {
  if (!window_) {
    auto w = std::make_unique<Window>();
    if (auto started = w->start(); !started) return std::unexpected(started.error());
    window_ = std::move(w);
  }
  return window_.get();
}

std::optional<std::uint64_t> Win32Clipboard::change_count() {
  const DWORD n = GetClipboardSequenceNumber();
  // Windows returns 0 when the process may not access the window station's clipboard, so 0 means
  // unknown and not a count.
  if (n == 0) return std::nullopt;
  return n;
}

// An error means the clipboard could not be reached. Having no text, or content marked as
// excluded, is a success with an empty optional.
PlatformResult<std::optional<std::string>> Win32Clipboard::read_text() {
  std::lock_guard lk(mu_);
  auto w = window();
  if (!w) return std::unexpected(w.error());
  return (*w)->call<std::optional<std::string>>([](HWND owner) -> PlatformResult<std::optional<std::string>> {
    auto scope = OpenClipboardScope::open(owner);
    if (!scope) return std::unexpected(scope.error());
    if (IsClipboardFormatAvailable(exclude_format())) return std::optional<std::string>{};
    const auto bytes = format_bytes(CF_UNICODETEXT);
    if (!bytes) return std::optional<std::string>{};
    // Rounds down to whole units: 7 bytes give 3 units and the odd byte is ignored.
    std::u16string units(bytes->size() / 2, u'\0');
    std::memcpy(units.data(), bytes->data(), units.size() * 2);
    return std::optional<std::string>(win::utf16_name_to_utf8(units));
  });
}

// Tries PNG first and falls back to a bitmap; if neither is there or decodes, the result is a
// success with an empty optional.
PlatformResult<std::optional<RgbaImage>> Win32Clipboard::read_image() {
  std::lock_guard lk(mu_);
  auto w = window();
  if (!w) return std::unexpected(w.error());
  return (*w)->call<std::optional<RgbaImage>>([](HWND owner) -> PlatformResult<std::optional<RgbaImage>> {
    // The bytes are decoded with the clipboard closed again.
    auto take = [owner](bool png) -> PlatformResult<std::optional<std::vector<std::uint8_t>>> {
      auto scope = OpenClipboardScope::open(owner);
      if (!scope) return std::unexpected(scope.error());
      // Checked at each opening, because the content may change between the PNG attempt and the
      // bitmap attempt.
      if (IsClipboardFormatAvailable(exclude_format())) return std::nullopt;
      if (png) return format_bytes(png_format());
      // The V5 bitmap is preferred, as its header can describe an alpha channel; the older format
      // is the fallback.
      if (auto v5 = format_bytes(CF_DIBV5)) return v5;
      return format_bytes(CF_DIB);
    };
    auto png = take(true);
    if (!png) return std::unexpected(png.error());
    if (*png) {
      if (auto image = decode_png_rgba8(**png)) return std::optional<RgbaImage>(std::move(*image));
    }
    // No PNG, or one that does not decode: the bitmap.
    auto dib = take(false);
    if (!dib) return std::unexpected(dib.error());
    if (*dib) {
      if (auto image = win::dib_to_rgba(**dib)) return std::optional<RgbaImage>(std::move(*image));
    }
    return std::optional<RgbaImage>{};
  });
}

PlatformResult<void> Win32Clipboard::write_text(std::string_view text) {
  std::lock_guard lk(mu_);
  auto w = window();
  if (!w) return std::unexpected(w.error());
  std::vector<std::pair<UINT, std::vector<std::uint8_t>>> formats;
  formats.emplace_back(CF_UNICODETEXT, wide_bytes(text));
  // The closure owns the converted bytes, so it does not depend on the caller's text if it runs
  // after a timeout.
  return (*w)->call<void>([formats = std::move(formats)](HWND owner) { return replace_content(owner, formats); });
}

// Offers the HTML together with a plain version, so programs that cannot paste HTML still get
// text. Both are placed in one opening and so replace the old content together.
PlatformResult<void> Win32Clipboard::write_html(std::string_view html, std::string_view text) {
  std::lock_guard lk(mu_);
  auto w = window();
  if (!w) return std::unexpected(w.error());
  const std::string framed = win::frame_cf_html(html);
  std::vector<std::pair<UINT, std::vector<std::uint8_t>>> formats;
  std::vector<std::uint8_t> html_bytes(framed.begin(), framed.end());
  // Adds a terminating zero byte after the framed HTML.
  html_bytes.push_back(0);
  formats.emplace_back(html_format(), std::move(html_bytes));
  formats.emplace_back(CF_UNICODETEXT, wide_bytes(text));
  return (*w)->call<void>([formats = std::move(formats)](HWND owner) { return replace_content(owner, formats); });
}

// Encodes before taking the mutex, so slow work does not hold up other operations and a failed
// encoding leaves the clipboard untouched.
PlatformResult<void> Win32Clipboard::write_image(const RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) return std::unexpected(PlatformError::failed("cannot encode the image: " + png.error()));
  std::vector<std::pair<UINT, std::vector<std::uint8_t>>> formats;
  // The bitmap serves programs that do not know the registered PNG format; read_image prefers the
  // PNG when both are present.
  formats.emplace_back(CF_DIBV5, win::rgba_to_dibv5(image));
  formats.emplace_back(png_format(), std::move(*png));
  std::lock_guard lk(mu_);
  auto w = window();
  if (!w) return std::unexpected(w.error());
  return (*w)->call<void>([formats = std::move(formats)](HWND owner) { return replace_content(owner, formats); });
}

std::unique_ptr<LocalClipboard> make_local_clipboard() { return std::make_unique<Win32Clipboard>(); }

}  // namespace corvane
