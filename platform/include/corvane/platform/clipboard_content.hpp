// The local clipboard as the shared clipboard content: what is read is text
// first (never HTML), else the image as PNG; what is written is text, HTML with
// its plain-text alternative, or a PNG decoded to pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "corvane/platform/clipboard.hpp"
#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

// `Text` when the clipboard holds a non-empty text, else `Image` with the
// clipboard's image encoded as PNG, else nothing (also when the image cannot
// be encoded: a side of 0 or a buffer of the wrong size). An error only when
// nothing was found and a read failed, so that a later read may find content.
PlatformResult<std::optional<ClipContent>> read_clipboard_content(LocalClipboard& clip);

// read_clipboard_content with every failure counted as an empty clipboard.
std::optional<ClipContent> read_local_clipboard(LocalClipboard& clip);

// `Text` as text; `Html` as HTML with its plain text as the alternative, in
// one operation; `Image` decoded to 8-bit RGBA (at most PNG_DECODE_LIMIT bytes
// of pixels; every PNG kind converts) and written as pixels. A PNG that does
// not decode is dropped: nothing is written and the result is success.
// Failures of the clipboard itself are returned.
PlatformResult<void> write_local_clipboard(LocalClipboard& clip, const ClipContent& content);

// Reads the clipboard only after its change count moved, so an unchanged
// clipboard (a large image, say) is not read and encoded again.
class ClipboardWatch {
 public:
  // The content when the clipboard changed since the last completed read (the
  // first call always reads); nothing when it is unchanged, empty or holds
  // nothing readable. A read that fails leaves the change unseen, so the next
  // call reads again. Without a change signal every call reads.
  std::optional<ClipContent> poll(LocalClipboard& clip);

  // Reads now, whatever the change count says, and counts the change as seen.
  std::optional<ClipContent> read(LocalClipboard& clip);

 private:
  std::optional<std::uint64_t> seen_;
};

}  // namespace corvane
