// The local clipboard on X11: the CLIPBOARD selection.
//
// Writing makes us the selection owner (a thread of its own answers other
// programs); reading asks the current owner, bounded in time, or returns our
// own content directly while we own the selection. Text is read as
// UTF8_STRING, else text/plain;charset=utf-8, else STRING (Latin-1); images as
// image/png. An owner that lists the target "x-kde-passwordManagerHint" with
// the value "secret" is not read.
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

  // `display_name` empty: $DISPLAY. The connections are opened at the first
  // call and again after they broke.
  explicit X11Clipboard(std::string display_name = {});
  ~X11Clipboard() override;

  std::optional<std::uint64_t> change_count() override;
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
    std::optional<Offer> other;                     // set when another program does
  };

  PlatformResult<void> connect();
  PlatformResult<Source> source();
  PlatformResult<Offer> fetch_offer(Window owner);
  PlatformResult<void> own(x11::OwnedContent content);

  std::mutex mu_;
  std::string display_name_;
  std::unique_ptr<x11::ClipboardOwner> owner_;
  std::optional<x11::SelectionReader> reader_;
  std::uint64_t change_base_ = 0;  // keeps the change count moving across reconnections
  // The last look at another owner's offer, for the owner and the reader's
  // owner-change count it was taken at; a failed look is kept for STALLED_RETRY, so a stalled owner
  // costs one bounded wait now and then instead of one for every read.
  struct Look {
    Window owner = None;
    std::uint64_t changes = 0;
    PlatformResult<Offer> offer;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<Look> cached_;
};

}  // namespace corvane
