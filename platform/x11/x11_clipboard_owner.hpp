// Holding the X11 CLIPBOARD selection and answering other programs' requests.
//
// The thread "corvane-xclip" owns a connection of its own with an unmapped
// window. While we own the selection it answers TARGETS, MULTIPLE, TIMESTAMP
// and the targets of the content; data larger than one request goes out in
// INCR steps, several transfers at a time, each dropped after INCR_IDLE_LIMIT
// without progress. It also counts the selection-owner changes that XFixes
// reports (ours included): the clipboard's change signal.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/core/png.hpp"
#include "corvane/platform/error.hpp"

namespace corvane::x11 {

inline constexpr auto INCR_IDLE_LIMIT = std::chrono::seconds(5);
inline constexpr std::size_t INCR_CHUNK_MAX = 256 * 1024;  // bytes per INCR step at most

using Bytes = std::vector<std::uint8_t>;

// What we offer while we own the selection.
struct OwnedContent {
  // The targets with their data, in the order TARGETS lists them.
  std::vector<std::pair<Atom, std::shared_ptr<const Bytes>>> targets;
  // What our own reads return while we own the selection.
  std::optional<std::string> text;
  std::optional<RgbaImage> image;
};

class ClipboardOwner {
 public:
  // Opens `display_name` ($DISPLAY when empty) and starts the thread.
  static PlatformResult<std::unique_ptr<ClipboardOwner>> start(const std::string& display_name);
  ~ClipboardOwner();  // stops the thread; the selection goes with the window

  // Takes the selection with `content` and waits (bounded) until the server
  // made us its owner; changes() counts this change when it returns.
  PlatformResult<void> own(std::shared_ptr<const OwnedContent> content);

  // Our content while the thread knows us as the owner; nothing after another
  // program took the selection.
  std::shared_ptr<const OwnedContent> owned() const;
  Window window() const;
  // Selection-owner changes seen so far; nothing without XFixes.
  std::optional<std::uint64_t> changes() const;
  bool lost() const;  // the connection broke: the object is of no further use

  class Worker;

 private:
  explicit ClipboardOwner(std::unique_ptr<Worker> w);
  std::unique_ptr<Worker> worker_;
};

}  // namespace corvane::x11
