#include "services/clip/clipboard_sync.hpp"

#include <algorithm>
#include <span>
#include <variant>

#include "corvane/core/log.hpp"
#include "corvane/core/png.hpp"
#include "corvane/proto/codec.hpp"

namespace corvane {
namespace {

// A ClipboardUpdate's body besides the content's bytes: the kind, the sequence
// number, the content's variant and its one or two lengths, each at most 10 bytes.
constexpr std::uint64_t CLIPBOARD_UPDATE_OVERHEAD = 1 + 10 + 1 + 10 + 10;

std::shared_ptr<spdlog::logger> clip_log() { return logger_for("corvane::clip"); }

const char* kind_of(const ClipContent& c) {
  if (std::holds_alternative<ClipText>(c)) return "text";
  if (std::holds_alternative<ClipHtml>(c)) return "HTML item";
  return "image";
}

}  // namespace

std::uint64_t largest_shareable_content() { return MAX_FRAME_LEN - CLIPBOARD_UPDATE_OVERHEAD; }

std::uint64_t received_image_pixels(std::uint64_t max_bytes) {
  return std::min<std::uint64_t>(max_bytes, PNG_DECODE_LIMIT / 4);
}

ClipboardSync::ClipboardSync(LocalClipboard& clipboard, std::uint64_t max_bytes)
    : clipboard_(clipboard), max_bytes_(max_bytes), tracker_(max_bytes) {
  clipboard_.limit_reads(max_bytes);
}

void ClipboardSync::start() {
  // Taken as the first local change, but not shared.
  if (auto content = watch_.read(clipboard_)) (void)tracker_.local_change(*content);
}

void ClipboardSync::apply_remote(const ClipChange& item, bool reset_first) {
  if (reset_first) tracker_.reset_remote_seq();
  const auto before = tracker_.last_digest();
  if (!tracker_.remote_update(item.seq, item.content)) return;
  PlatformResult<void> written;
  // What the clipboard reads back as once written, where that is not the content
  // itself: an HTML item as its plain text, an image as our own PNG encoding of
  // its pixels (both platforms serve our encoding back).
  std::optional<ClipContent> read_back;
  if (const auto* image = std::get_if<ClipImage>(&item.content)) {
    const std::span<const std::uint8_t> png(image->png);
    const std::uint64_t most = received_image_pixels(max_bytes_);
    if (const auto size = png_announced_size(png); size && std::uint64_t{size->width} * size->height > most) {
      clip_log()->warn(
          "a received image of {}x{} pixels is larger than this computer takes ({} pixels, one for "
          "each byte of the clipboard size limit); not applied",
          size->width, size->height, most);
      return;
    }
    auto pixels = decode_png_rgba8(png, static_cast<std::size_t>(most * 4));
    if (!pixels) {
      clip_log()->warn("a received image could not be decoded ({}); not applied", pixels.error());
      return;
    }
    written = clipboard_.write_image(*pixels);
    if (auto encoded = encode_png(*pixels)) read_back = ClipContent{ClipImage{std::move(*encoded)}};
  } else {
    written = write_local_clipboard(clipboard_, item.content);
    if (const auto* html = std::get_if<ClipHtml>(&item.content); html && !html->text.empty())
      read_back = ClipContent{ClipText{html->text}};
  }
  if (!written) {
    clip_log()->warn("clipboard write failed: {}", written.error().display());
    tracker_.set_last_digest(before);
    return;
  }
  clip_log()->debug("applied {} #{} ({} bytes) from a peer", kind_of(item.content), item.seq,
                    clip_content_size(item.content));
  // The clipboard is not read back here: a copy made by the user right after the
  // write would be taken for our own content and never shared. The next poll reads
  // whatever is there, and skips it only when it is what was written.
  applied_form_.reset();
  if (read_back) {
    const Sha256Digest form = clipboard_digest(*read_back);
    if (form != tracker_.last_digest()) applied_form_ = form;
  }
}

std::optional<ClipChange> ClipboardSync::local_change() {
  auto content = watch_.poll(clipboard_);
  if (!content) return std::nullopt;
  if (applied_form_ && clipboard_digest(*content) == *applied_form_) return std::nullopt;
  if (!tracker_.within_limit(*content)) return std::nullopt;
  const std::uint64_t size = clip_content_size(*content);
  if (size > largest_shareable_content()) {
    clip_log()->warn("the clipboard holds {} bytes, more than one message can carry ({} bytes); not shared", size,
                     largest_shareable_content());
    return std::nullopt;
  }
  auto seq = tracker_.local_change(*content);
  if (!seq) return std::nullopt;
  applied_form_.reset();
  clip_log()->debug("sharing local {} #{} ({} bytes)", kind_of(*content), *seq, size);
  return ClipChange{*seq, std::move(*content)};
}

}  // namespace corvane
