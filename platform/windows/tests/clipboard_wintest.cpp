// The Win32 clipboard on a real (or emulated) Windows desktop: round trips of
// text, HTML and images, what another program sees and puts there, the secret
// mark and a clipboard held open by someone else.
#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../pure/clipboard_dib.hpp"
#include "../pure/clipboard_html.hpp"
#include "../win32_clipboard.hpp"
#include "corvane/platform/clipboard_content.hpp"

namespace corvane {

using Check = std::function<void(bool, const std::string&)>;

namespace {

// Another program: a window of its own on this thread that reads and writes
// the clipboard through the system calls alone.
class OtherProgram {
 public:
  OtherProgram() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvaneClipboardTestOther";
    RegisterClassExW(&wc);
    // A message-only window is never shown, yet it can own the clipboard, which is all that put
    // needs.
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"other", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  // A window can be destroyed only by the thread that created it, so the object must end on the
  // thread it was built on.
  ~OtherProgram() { DestroyWindow(hwnd_); }

  // Replaces the whole clipboard with the given formats, in their order. A format that fails makes
  // the result false but does not stop the ones after it; if the clipboard can't be opened,
  // nothing changes.
  bool put(const std::vector<std::pair<UINT, std::vector<std::uint8_t>>>& formats) {
    if (!OpenClipboard(hwnd_)) return false;
    // Emptying also makes hwnd_ the owner of the clipboard, which the SetClipboardData calls below
    // rely on.
    bool ok = EmptyClipboard();
    for (const auto& [format, bytes] : formats) {
      // The extra byte keeps an empty format usable: a movable block of size 0 has no memory to
      // lock. Readers therefore find at least one byte more than was put.
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
      if (!h) {
        ok = false;
        continue;
      }
      void* p = GlobalLock(h);
      if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
      GlobalUnlock(h);
      // On success the system owns the block and it must not be freed here; only a refused block
      // is still ours.
      if (!SetClipboardData(format, h)) {
        GlobalFree(h);
        ok = false;
      }
    }
    CloseClipboard();
    return ok;
  }

  // Copies the bytes while the clipboard is open, because the handle belongs to the clipboard and
  // may become invalid after closing. A clipboard that can't be opened and a format that is absent
  // both give nothing.
  std::optional<std::vector<std::uint8_t>> get(UINT format) {
    if (!OpenClipboard(hwnd_)) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> out;
    if (HANDLE h = GetClipboardData(format)) {
      const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
      // GlobalSize may exceed the size that was asked for, so the copy can carry trailing bytes.
      // Callers compare a prefix or parse the data rather than rely on its length.
      if (p) out.emplace(p, p + GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }

  std::vector<std::string> format_names() {
    std::vector<std::string> names;
    if (!OpenClipboard(hwnd_)) return names;
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
      char name[256] = {};
      // Predefined formats have no registered name and give 0 here, so they are listed by number:
      // CF_UNICODETEXT appears as #13.
      if (GetClipboardFormatNameA(f, name, sizeof name) > 0) {
        names.emplace_back(name);
      } else {
        std::string number = "#";  // appended: GCC 12 warns falsely on "literal" + string
        number += std::to_string(f);
        names.push_back(number);
      }
    }
    CloseClipboard();
    return names;
  }

 private:
  HWND hwnd_ = nullptr;
};

// Runs `f` on a thread of its own while this thread handles the messages of
// its windows, as the GUI thread of a program does: taking the clipboard from
// an owner sends that owner a message.
template <typename F>
auto while_pumping(F f) {
  // The async policy is required: a deferred task would never report ready and the loop below
  // would not end.
  auto result = std::async(std::launch::async, std::move(f));
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Sleeps until a message arrives, but at most 10 ms, since the end of the task itself does not
    // wake this wait.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return result.get();
}

// Includes the terminating NUL, as CF_UNICODETEXT expects: "held" becomes (4 + 1) * 2 = 10 bytes.
std::vector<std::uint8_t> utf16_bytes(const std::wstring& w) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(w.c_str());
  return std::vector<std::uint8_t>(p, p + (w.size() + 1) * sizeof(wchar_t));
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v) {
    if (x == s) return true;
  }
  return false;
}

// "what (detail)", appended step by step: GCC 12 warns falsely on "literal" + string.
std::string detailed(std::string what, const std::string& detail) {
  what += " (";
  what += detail;
  what += ")";
  return what;
}

std::string outcome(const std::string& what, const PlatformResult<void>& r) {
  return r ? what : detailed(what, r.error().text);
}

std::string names_text(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) {
    if (!s.empty()) s += ", ";
    s += n;
  }
  return s;
}

}  // namespace

// The sections run in order on one clipboard, and several checks read what an earlier step left
// there. What was on the clipboard before the run is lost.
void run_clipboard_checks(const Check& check) {
  Win32Clipboard clip;
  OtherProgram other;
  // Registering a name that already exists returns the same number throughout the session, so
  // these match the formats other programs register under the same names.
  const UINT html_format = RegisterClipboardFormatW(L"HTML Format");
  const UINT png_format = RegisterClipboardFormatW(L"PNG");
  const UINT exclude_format = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");

  // ---- text ----
  const auto before = clip.change_count();
  // Mixes characters of one, two, three and four UTF-8 bytes; the last one needs a surrogate pair
  // in UTF-16.
  const std::string text = "Gr\u00fc\u00dfe \u20ac \u65e5\u672c \U0001F600";
  auto wrote = clip.write_text(text);
  check(wrote.has_value(), outcome("clipboard: write_text succeeds", wrote));
  const auto after = clip.change_count();
  check(before && after && *before != *after, "clipboard: the sequence number moves with our write");
  auto read = clip.read_text();
  check(read && *read && **read == text, "clipboard: text round trip (UTF-8 through CF_UNICODETEXT)");
  check(clip.change_count() == after, "clipboard: reading does not move the sequence number");
  const auto unicode = other.get(CF_UNICODETEXT);
  // Ten bytes are the five UTF-16 units of the first word, so trailing bytes in the block don't
  // matter.
  check(unicode && std::memcmp(unicode->data(), L"Gr\u00fc\u00dfe", 10) == 0,
        "clipboard: another program reads our text as CF_UNICODETEXT");
  const auto names = other.format_names();
  check(!contains(names, "ExcludeClipboardContentFromMonitorProcessing") &&
            !contains(names, "CanIncludeInClipboardHistory") && !contains(names, "CanUploadToCloudClipboard"),
        detailed("clipboard: no marker format is written", names_text(names)));

  // ---- HTML ----
  const std::string html = "<b>fett</b> \u20ac";
  wrote = clip.write_html(html, "fett \u20ac");
  check(wrote.has_value(), outcome("clipboard: write_html succeeds", wrote));
  const auto cf_html = other.get(html_format);
  std::optional<win::CfHtml> parsed;
  if (cf_html) {
    if (auto p = win::parse_cf_html(std::string(cf_html->begin(), cf_html->end()))) parsed = *p;
  }
  check(parsed && parsed->fragment == html, "clipboard: \"HTML Format\" holds the fragment at its byte offsets");
  read = clip.read_text();
  check(read && *read && **read == "fett \u20ac", "clipboard: the HTML's plain-text alternative is the text");
  check(read_local_clipboard(clip) == ClipContent{ClipText{"fett \u20ac"}},
        "clipboard: the shared content read back from HTML is its plain text");

  // ---- images ----
  RgbaImage img{7, 3, {}};
  // The 21 pixels all differ and no value leaves the byte range (the largest red is 20 * 11 =
  // 220), so swapped rows or pixels show up. Alpha runs from 100 to 120, so a lost alpha channel
  // shows too.
  for (int i = 0; i < 7 * 3; ++i) {
    img.pixels.insert(img.pixels.end(), {static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(255 - i),
                                         static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(100 + i)});
  }
  wrote = clip.write_image(img);
  check(wrote.has_value(), outcome("clipboard: write_image succeeds", wrote));
  auto image = clip.read_image();
  check(image && *image && **image == img, "clipboard: image round trip");
  const auto png = other.get(png_format);
  // A missing format becomes an error value of the same type as a failed decode, so the one check
  // below covers both.
  const auto from_png = png ? decode_png_rgba8(*png) : std::unexpected(std::string("no PNG"));
  check(from_png && *from_png == img, "clipboard: another program finds the image as \"PNG\"");
  const auto dibv5 = other.get(CF_DIBV5);
  const auto from_dib = dibv5 ? win::dib_to_rgba(*dibv5) : std::unexpected(std::string("no CF_DIBV5"));
  check(from_dib && *from_dib == img, "clipboard: another program finds the image as CF_DIBV5 with its alpha");
  check(clip.read_text() == PlatformResult<std::optional<std::string>>(std::nullopt),
        "clipboard: an image offers no text");

  // A 24-bit bitmap of another program: 2x2, bottom-up, rows padded to 8 bytes.
  std::vector<std::uint8_t> dib(40, 0);
  // Fills a 40-byte BITMAPINFOHEADER through the low bytes of its little-endian fields: size 40,
  // width 2, height 2, one plane, 24 bits. The positive height means that the bottom row is stored
  // first.
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 24;
  // Each row is 2 * 3 = 6 bytes plus two of padding, with blue first. The leading 9, 8, 7 is thus
  // the bottom left pixel with red 7, green 8, blue 9.
  for (std::uint8_t b : {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}) dib.push_back(b);
  check(other.put({{CF_DIB, dib}}), "clipboard: another program puts a CF_DIB");
  image = clip.read_image();
  const RgbaImage expected{2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}};
  check(image && *image && **image == expected, "clipboard: another program's 24-bit bitmap is read top row first");
  check(other.put({{png_format, {'n', 'o', 't', ' ', 'p', 'n', 'g'}}, {CF_DIB, dib}}),
        "clipboard: another program puts a broken PNG beside a CF_DIB");
  image = clip.read_image();
  check(image && *image && **image == expected, "clipboard: a PNG that does not decode gives way to the bitmap");
  const auto shared = read_local_clipboard(clip);
  check(shared && std::holds_alternative<ClipImage>(*shared) &&
            decode_png_rgba8(std::get<ClipImage>(*shared).png) == std::expected<RgbaImage, std::string>(expected),
        "clipboard: the shared content of a bitmap is its PNG");

  // ---- content marked as not to be shared ----
  check(other.put({{CF_UNICODETEXT, utf16_bytes(L"hunter2")}, {exclude_format, {}}}),
        "clipboard: another program puts text marked for no monitoring");
  // Marked text has to read as a success without a value, the same as no text, and not as an
  // error.
  read = clip.read_text();
  check(read && !*read, "clipboard: marked text is not read");
  check(!read_local_clipboard(clip), "clipboard: marked content is no shared content");

  // ---- a clipboard held open by another thread ----
  check(other.put({{CF_UNICODETEXT, utf16_bytes(L"held")}}), "clipboard: another program puts text");
  // Manual-reset events that start unset: the first tells this thread that the holder has tried to
  // open the clipboard, the second tells the holder to let go.
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The clipboard must be closed by the thread that opened it, so the holder does both. Its wait
  // is limited to 10 s, so a stuck test can't keep the clipboard forever.
  std::thread holder([&] {
    const bool ok = OpenClipboard(nullptr);
    SetEvent(opened);
    WaitForSingleObject(release, 10000);
    if (ok) CloseClipboard();
  });
  WaitForSingleObject(opened, 10000);
  const auto busy = clip.read_text();
  check(!busy && busy.error().text.starts_with("the clipboard is held by another program"),
        detailed("clipboard: a clipboard held open elsewhere is a read error",
                 busy ? std::string("read succeeded") : busy.error().text));
  SetEvent(release);
  holder.join();
  CloseHandle(opened);
  CloseHandle(release);
  // The last put left a window of this thread as the owner. A write from another thread would wait
  // for that window to answer, so this thread has to keep handling messages meanwhile.
  const auto freed = while_pumping([&] { return clip.write_text("free again"); });
  check(freed.has_value(), outcome("clipboard: writable again once released", freed));
  const auto again = clip.read_text();
  check(again && *again && **again == "free again",
        detailed("clipboard: readable again once released", !again   ? again.error().text
                                                            : *again ? **again
                                                                     : std::string("no text")));
}

}  // namespace corvane
