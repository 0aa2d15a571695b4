// The local clipboard: plain text, HTML with its plain-text alternative, and
// images as 8-bit RGBA pixels.
//
// Reads answer in three ways: a value, nothing (the clipboard holds no content
// of that kind, or its content is marked by a password manager as not to be
// shared), or an error (the clipboard could not be read now: busy, its owner
// did not answer in time, no display); an error is worth a later retry.
// Content marked secret (X11 target "x-kde-passwordManagerHint" holding
// "secret"; Windows format "ExcludeClipboardContentFromMonitorProcessing") is
// never read.
//
// Calls block, for a bounded time, and are made from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/core/png.hpp"
#include "corvane/platform/error.hpp"

namespace corvane {

class LocalClipboard {
 public:
  virtual ~LocalClipboard() = default;

  // A number that changes whenever the clipboard's content may have changed
  // (X11: a new selection owner as XFixes reports it; Windows: the clipboard
  // sequence number), also through our own writes. Cheap: reads no content.
  // Nothing when the system offers no such signal now (no display).
  virtual std::optional<std::uint64_t> change_count() = 0;

  // Tells the clipboard that content above `max_bytes` (text bytes; PNG bytes of
  // an image another program offers) is of no use: a read may then stop as soon
  // as that much has arrived, and find nothing. Reads are unbounded until then.
  virtual void limit_reads(std::uint64_t max_bytes) = 0;

  // The clipboard's text as UTF-8.
  virtual PlatformResult<std::optional<std::string>> read_text() = 0;
  // The clipboard's image; a PNG form is taken first when offered, else the bitmap.
  virtual PlatformResult<std::optional<RgbaImage>> read_image() = 0;

  // Each write replaces the whole clipboard content in one operation.
  virtual PlatformResult<void> write_text(std::string_view text) = 0;
  // HTML (UTF-8) with `text` as its plain-text alternative.
  virtual PlatformResult<void> write_html(std::string_view html, std::string_view text) = 0;
  // `image` must hold width * height * 4 bytes and no side may be 0.
  virtual PlatformResult<void> write_image(const RgbaImage& image) = 0;
};

// The clipboard of this platform (X11 selections on Linux, the Win32 clipboard
// on Windows). Connects at the first call; without a display every call fails
// with PlatformError::Unsupported and change_count() is nothing.
std::unique_ptr<LocalClipboard> make_local_clipboard();

}  // namespace corvane
