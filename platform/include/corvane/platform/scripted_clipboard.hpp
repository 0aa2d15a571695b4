// An in-memory clipboard for tests of the layers above. It holds what a system
// clipboard would offer (text, HTML, an image, the secret mark), lets a test
// change it as another program would, make reads or writes fail, and see which
// calls were made. Thread-safe; keep it in a shared_ptr and hand the code under
// test a forwarder (forward_to).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/clipboard.hpp"

namespace corvane {

class ScriptedClipboard final : public LocalClipboard {
 public:
  // What the clipboard offers.
  struct Offer {
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::optional<RgbaImage> image;
    bool secret = false;  // marked by a password manager: reads yield nothing
    bool operator==(const Offer&) const = default;
  };

  enum class Call { ReadText, ReadImage, WriteText, WriteHtml, WriteImage };

  // Counts every change of the offer, through set() and through writes;
  // nothing after set_change_signal(false).
  std::optional<std::uint64_t> change_count() override;
  // Only recorded (see read_limit()): reads here cost nothing.
  void limit_reads(std::uint64_t max_bytes) override;
  // Fail while fail_reads is set; nothing while secret or without that kind.
  PlatformResult<std::optional<std::string>> read_text() override;
  PlatformResult<std::optional<RgbaImage>> read_image() override;
  // Fail while fail_writes is set (the offer stays); else replace the offer
  // with exactly what was written (HTML: the HTML and its text).
  PlatformResult<void> write_text(std::string_view text) override;
  PlatformResult<void> write_html(std::string_view html, std::string_view text) override;
  // An image without pixels or with a buffer of the wrong size fails.
  PlatformResult<void> write_image(const RgbaImage& image) override;

  // Test side.
  void set(Offer offer);  // as another program copying
  Offer offer() const;
  void fail_reads(std::optional<PlatformError> error);
  void fail_writes(std::optional<PlatformError> error);
  void set_change_signal(bool available);
  std::vector<Call> calls() const;
  std::vector<Call> take_calls();
  std::optional<std::uint64_t> read_limit() const;

 private:
  mutable std::mutex mu_;
  Offer offer_;
  std::uint64_t changes_ = 0;
  bool signal_ = true;
  std::optional<PlatformError> read_error_;
  std::optional<PlatformError> write_error_;
  std::vector<Call> calls_;
  std::optional<std::uint64_t> read_limit_;
};

std::unique_ptr<LocalClipboard> forward_to(std::shared_ptr<ScriptedClipboard> target);

}  // namespace corvane
