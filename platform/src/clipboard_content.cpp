/*
 * Converts between a LocalClipboard and ClipContent, with images carried as PNG. ClipboardWatch
 * reads through the same function and keeps the change count of its last successful read in seen_.
 * Its poll compares against that count to skip content already read.
 */
#include "corvane/platform/clipboard_content.hpp"

#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "corvane/core/png.hpp"

namespace corvane {

PlatformResult<std::optional<ClipContent>> read_clipboard_content(LocalClipboard& clip) {
  auto text = clip.read_text();
  // Text wins over an image, and empty text counts as none. After a failed text read an image can
  // still be returned; the text error is reported only when no image could be read.
  if (text && *text && !(*text)->empty()) return ClipContent{ClipText{std::move(**text)}};

  auto image = clip.read_image();
  if (!image) {
    if (!text) return std::unexpected(text.error());
    return std::unexpected(std::move(image.error()));
  }
  if (!*image) {
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<ClipContent>{};
  }
  auto png = encode_png(**image);
  if (!png) return std::optional<ClipContent>{};
  return ClipContent{ClipImage{std::move(*png)}};
}

std::optional<ClipContent> read_local_clipboard(LocalClipboard& clip) {
  auto content = read_clipboard_content(clip);
  if (!content) return std::nullopt;
  return std::move(*content);
}

PlatformResult<void> write_local_clipboard(LocalClipboard& clip, const ClipContent& content) {
  return std::visit(
      [&](const auto& c) -> PlatformResult<void> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, ClipText>) {
          return clip.write_text(c.text);
        } else if constexpr (std::is_same_v<T, ClipHtml>) {
          return clip.write_html(c.html, c.text);
        } else {
          auto image = decode_png_rgba8(std::span<const std::uint8_t>(c.png), PNG_DECODE_LIMIT);
          // An image that does not decode is dropped: the clipboard stays as it is and the call
          // reports success.
          if (!image) return {};
          return clip.write_image(*image);
        }
      },
      content);
}

std::optional<ClipContent> ClipboardWatch::poll(LocalClipboard& clip) {
  // Taken before the content, so a change during the read leaves an older count in seen_ and the
  // next poll reads again.
  const auto count = clip.change_count();
  if (count && seen_ && *count == *seen_) return std::nullopt;
  auto content = read_clipboard_content(clip);
  if (!content) return std::nullopt;  // seen_ stays: the next call tries again
  seen_ = count;
  return std::move(*content);
}

// Reads even when the count is unchanged; storing it keeps the next poll from returning the same
// content.
std::optional<ClipContent> ClipboardWatch::read(LocalClipboard& clip) {
  const auto count = clip.change_count();
  auto content = read_clipboard_content(clip);
  if (!content) return std::nullopt;
  seen_ = count;
  return std::move(*content);
}

}  // namespace corvane
