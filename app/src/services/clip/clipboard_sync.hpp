// One computer's side of clipboard sharing, one step at a time: what the clipboard
// thread does in its rounds, without the thread, so it can be driven directly.
//
// - start(): the content already on the clipboard is remembered, not shared.
// - apply_remote(): a content from a peer is written when the change tracker says
//   so. A write that fails is not remembered (the content is applied again when it
//   comes again). An image of any PNG kind is written as 8-bit RGBA pixels; one
//   whose header announces more pixels than received_image_pixels() allows is
//   refused before it is decoded, and one that does not decode is dropped, each
//   with a WARN line. The form the written content reads back as is remembered too: a
//   received HTML item reads back as its plain text and an image as our own PNG
//   encoding, and neither is shared onward. The clipboard is not read right after
//   the write, so a copy the user makes at that moment is shared like any other.
// - local_change(): the clipboard is read only after the system reports a change;
//   a new content within the size limit is numbered and returned for sharing. One
//   that cannot travel in one message is not shared (WARN). The clipboard is told
//   to read no more than max_bytes of another program's content.
// Log target "corvane::clip".
#pragma once

#include <cstdint>
#include <optional>

#include "corvane/core/clipboard_tracker.hpp"
#include "corvane/platform/clipboard.hpp"
#include "corvane/platform/clipboard_content.hpp"
#include "services/clip/clip_change.hpp"

namespace corvane {

// The largest content (as the size limit measures it) that fits in one message.
std::uint64_t largest_shareable_content();

// The most pixels a received image may have: one for each byte of `max_bytes`,
// and no more than the decoder takes (PNG_DECODE_LIMIT bytes of RGBA). With the
// default limit of 16 MiB that is the decoder's own bound, 4096 x 4096.
std::uint64_t received_image_pixels(std::uint64_t max_bytes);

class ClipboardSync {
 public:
  ClipboardSync(LocalClipboard& clipboard, std::uint64_t max_bytes);

  void start();
  // `reset_first`: a content numbered 0 came before this one and was replaced
  // unapplied (see ClipboardInbox).
  void apply_remote(const ClipChange& item, bool reset_first = false);
  std::optional<ClipChange> local_change();

  const ClipboardTracker& tracker() const { return tracker_; }

 private:
  LocalClipboard& clipboard_;
  std::uint64_t max_bytes_;
  ClipboardTracker tracker_;
  ClipboardWatch watch_;
  // The digest of the form the last applied content reads back as, when it differs.
  std::optional<Sha256Digest> applied_form_;
};

}  // namespace corvane
