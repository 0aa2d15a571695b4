/*
 * Keeps one clipboard offer in memory, guarded by a mutex together with a change counter, a call
 * log and preset errors. Reads and writes log themselves first and then fail with the preset
 * error, if one is set; a write that succeeds replaces the whole offer and raises the counter. The
 * forwarding class at the end lets the owner of a LocalClipboard and the holder of the shared
 * object work on the same state.
 */
#include "corvane/platform/scripted_clipboard.hpp"

#include <utility>

namespace corvane {

std::optional<std::uint64_t> ScriptedClipboard::change_count() {
  std::lock_guard lk(mu_);
  // Without a signal the count is withheld, though changes_ keeps counting underneath.
  if (!signal_) return std::nullopt;
  return changes_;
}

PlatformResult<std::optional<std::string>> ScriptedClipboard::read_text() {
  std::lock_guard lk(mu_);
  calls_.push_back(Call::ReadText);
  if (read_error_) return std::unexpected(*read_error_);
  // A secret offer reads as a success without content, just like an offer that has no text, so the
  // caller cannot tell the two apart.
  if (offer_.secret) return std::optional<std::string>{};
  return offer_.text;
}

PlatformResult<std::optional<RgbaImage>> ScriptedClipboard::read_image() {
  std::lock_guard lk(mu_);
  calls_.push_back(Call::ReadImage);
  if (read_error_) return std::unexpected(*read_error_);
  if (offer_.secret) return std::optional<RgbaImage>{};
  return offer_.image;
}

PlatformResult<void> ScriptedClipboard::write_text(std::string_view text) {
  std::lock_guard lk(mu_);
  calls_.push_back(Call::WriteText);
  if (write_error_) return std::unexpected(*write_error_);
  // Any earlier html, image and secret mark go too, since the whole offer is replaced.
  offer_ = Offer{std::string(text), std::nullopt, std::nullopt, false};
  ++changes_;
  return {};
}

PlatformResult<void> ScriptedClipboard::write_html(std::string_view html, std::string_view text) {
  std::lock_guard lk(mu_);
  calls_.push_back(Call::WriteHtml);
  if (write_error_) return std::unexpected(*write_error_);
  offer_ = Offer{std::string(text), std::string(html), std::nullopt, false};
  ++changes_;
  return {};
}

PlatformResult<void> ScriptedClipboard::write_image(const RgbaImage& image) {
  std::lock_guard lk(mu_);
  calls_.push_back(Call::WriteImage);
  if (write_error_) return std::unexpected(*write_error_);
  // Four bytes a pixel, multiplied in 64 bits: 2 by 3 pixels need 24 bytes, and 65536 by 16384
  // need 4294967296, which 32 bits would wrap to 0. A mismatch leaves the offer and the counter
  // alone.
  if (image.width == 0 || image.height == 0 || std::uint64_t{image.width} * image.height * 4 != image.pixels.size()) {
    return std::unexpected(PlatformError::failed("image size does not match its pixels"));
  }
  offer_ = Offer{std::nullopt, std::nullopt, image, false};
  ++changes_;
  return {};
}

// Counts as a change like a write, but is not logged and ignores write_error_.
void ScriptedClipboard::set(Offer offer) {
  std::lock_guard lk(mu_);
  offer_ = std::move(offer);
  ++changes_;
}

ScriptedClipboard::Offer ScriptedClipboard::offer() const {
  std::lock_guard lk(mu_);
  return offer_;
}

void ScriptedClipboard::fail_reads(std::optional<PlatformError> error) {
  std::lock_guard lk(mu_);
  read_error_ = std::move(error);
}

void ScriptedClipboard::fail_writes(std::optional<PlatformError> error) {
  std::lock_guard lk(mu_);
  write_error_ = std::move(error);
}

void ScriptedClipboard::set_change_signal(bool available) {
  std::lock_guard lk(mu_);
  signal_ = available;
}

std::vector<ScriptedClipboard::Call> ScriptedClipboard::calls() const {
  std::lock_guard lk(mu_);
  return calls_;
}

std::vector<ScriptedClipboard::Call> ScriptedClipboard::take_calls() {
  std::lock_guard lk(mu_);
  return std::exchange(calls_, {});
}

// The limit is only remembered for read_limit(); the reads here do not apply it.
void ScriptedClipboard::limit_reads(std::uint64_t max_bytes) {
  std::lock_guard lk(mu_);
  read_limit_ = max_bytes;
}

std::optional<std::uint64_t> ScriptedClipboard::read_limit() const {
  std::lock_guard lk(mu_);
  return read_limit_;
}

namespace {

class ClipboardForward final : public LocalClipboard {
 public:
  explicit ClipboardForward(std::shared_ptr<ScriptedClipboard> t) : t_(std::move(t)) {}
  std::optional<std::uint64_t> change_count() override { return t_->change_count(); }
  void limit_reads(std::uint64_t max_bytes) override { t_->limit_reads(max_bytes); }
  PlatformResult<std::optional<std::string>> read_text() override { return t_->read_text(); }
  PlatformResult<std::optional<RgbaImage>> read_image() override { return t_->read_image(); }
  PlatformResult<void> write_text(std::string_view text) override { return t_->write_text(text); }
  PlatformResult<void> write_html(std::string_view html, std::string_view text) override {
    return t_->write_html(html, text);
  }
  PlatformResult<void> write_image(const RgbaImage& image) override { return t_->write_image(image); }

 private:
  std::shared_ptr<ScriptedClipboard> t_;
};

}  // namespace

std::unique_ptr<LocalClipboard> forward_to(std::shared_ptr<ScriptedClipboard> target) {
  return std::make_unique<ClipboardForward>(std::move(target));
}

}  // namespace corvane
