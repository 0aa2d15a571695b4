// The local clipboard on Windows.
//
// A message-only window on a thread of its own ("corvane-clipwin") owns what
// we write; every clipboard operation runs on that thread, opening the
// clipboard with up to CLIPBOARD_OPEN_TRIES attempts CLIPBOARD_OPEN_PAUSE
// apart and closing it before it returns. Formats: CF_UNICODETEXT for text,
// "HTML Format" (CF_HTML) beside the text for HTML, "PNG" and CF_DIBV5 for
// images (reading takes "PNG" first, then CF_DIBV5, then CF_DIB). None of the
// formats that keep content out of clipboard history, the cloud clipboard or
// clipboard monitors is written; content that carries
// "ExcludeClipboardContentFromMonitorProcessing" is not read.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "corvane/platform/clipboard.hpp"

namespace corvane {

inline constexpr int CLIPBOARD_OPEN_TRIES = 6;
inline constexpr auto CLIPBOARD_OPEN_PAUSE = std::chrono::milliseconds(5);

class Win32Clipboard final : public LocalClipboard {
 public:
  Win32Clipboard();
  ~Win32Clipboard() override;  // ends the window thread; written content stays on the clipboard

  // GetClipboardSequenceNumber; nothing when the system does not give it.
  std::optional<std::uint64_t> change_count() override;
  // Nothing to bound: the system hands over data it already holds in memory,
  // and the size limit is applied to what is read.
  void limit_reads(std::uint64_t) override {}
  PlatformResult<std::optional<std::string>> read_text() override;
  PlatformResult<std::optional<RgbaImage>> read_image() override;
  PlatformResult<void> write_text(std::string_view text) override;
  PlatformResult<void> write_html(std::string_view html, std::string_view text) override;
  PlatformResult<void> write_image(const RgbaImage& image) override;

  class Window;

 private:
  PlatformResult<Window*> window();  // started at the first use

  std::mutex mu_;
  std::unique_ptr<Window> window_;
};

}  // namespace corvane
