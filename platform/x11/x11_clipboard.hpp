// The local clipboard on X11: the CLIPBOARD selection.
//
// Writing makes us the selection owner (a thread of its own answers other
// programs); reading asks the current owner, bounded in time and in bytes
// (limit_reads), or returns our own content directly while we own the
// selection. Text is read as UTF8_STRING, else text/plain;charset=utf-8, else
// STRING (Latin-1); images as image/png of any kind, converted to 8-bit RGBA.
// An owner that lists the target "x-kde-passwordManagerHint" with the value
// "secret" is not read.
//
// An owner that offers more than the limit has nothing to read (its text
// being too large, its image is not taken either: text comes first). An owner
// that failed to answer is not asked again for a while: STALLED_RETRY after
// the first failure, twice as long after each further one up to
// STALLED_RETRY_MOST, until another program takes the clipboard. Reads of it
// meanwhile fail at once, so a stalled program costs one bounded wait now and
// then instead of one for every read.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/clipboard.hpp"
#include "x11_clipboard_owner.hpp"
#include "x11_clipboard_reader.hpp"

namespace corvane {

class X11Clipboard final : public LocalClipboard {
 public:
  static constexpr auto STALLED_RETRY = std::chrono::seconds(3);
  static constexpr auto STALLED_RETRY_MOST = std::chrono::seconds(60);

  // `display_name` empty: $DISPLAY. The connections are opened at the first
  // call and again after they broke. `stalled_retry` replaces STALLED_RETRY.
  explicit X11Clipboard(std::string display_name = {}, std::chrono::milliseconds stalled_retry = STALLED_RETRY);
  ~X11Clipboard() override;

  std::optional<std::uint64_t> change_count() override;
  void limit_reads(std::uint64_t max_bytes) override;
  PlatformResult<std::optional<std::string>> read_text() override;
  PlatformResult<std::optional<RgbaImage>> read_image() override;
  PlatformResult<void> write_text(std::string_view text) override;
  PlatformResult<void> write_html(std::string_view html, std::string_view text) override;
  PlatformResult<void> write_image(const RgbaImage& image) override;

 private:
  // What the current owner (another program) offers.
  struct Offer {
    Window owner = None;
    std::optional<std::vector<Atom>> targets;  // nothing when it does not list them
    bool secret = false;
  };
  // Where a read finds the content.
  struct Source {
    std::shared_ptr<const x11::OwnedContent> own;  // set while we own the selection
    std::optional<Offer> other;                    // set when another program does
  };

  PlatformResult<void> connect();
  PlatformResult<Source> source();
  PlatformResult<Offer> fetch_offer(Window owner);
  // Asks the current owner for `target` within the byte limit; a failure other
  // than too much data marks the owner as stalled.
  PlatformResult<std::optional<x11::SelectionData>> convert(Atom target);
  // How long a stalled owner is left alone after failing again.
  std::chrono::milliseconds next_retry(std::chrono::milliseconds last) const;
  PlatformResult<void> own(x11::OwnedContent content);

  std::mutex mu_;
  std::string display_name_;
  std::unique_ptr<x11::ClipboardOwner> owner_;
  std::optional<x11::SelectionReader> reader_;
  std::uint64_t change_base_ = 0;  // keeps the change count moving across reconnections
  std::size_t read_limit_ = x11::READ_MAX_BYTES;
  std::chrono::milliseconds stalled_retry_;
  // The last look at another owner's offer, for the owner and the reader's
  // owner-change count it was taken at. A failure (of the look or of a read
  // after it) is kept for `retry`, and `retry` grows with each further one.
  struct Look {
    Window owner = None;
    std::uint64_t changes = 0;
    PlatformResult<Offer> offer;
    std::chrono::steady_clock::time_point at;
    std::chrono::milliseconds retry{0};
    bool text_too_large = false;
  };
  std::optional<Look> cached_;
};

}  // namespace corvane
