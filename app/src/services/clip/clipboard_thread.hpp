// The clipboard thread "corvane-clipboard": a plain thread (every clipboard call
// blocks) that keeps this computer's clipboard in step with the others through two
// channels. Every 300 ms it applies the newest content that arrived from peers
// (the inbox keeps only that one), then looks at the local clipboard and hands a
// new content to the role (waiting while 8 are queued). It ends when the role has
// dropped the receiving end of the local-change channel, or when its handle goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "corvane/core/channel.hpp"
#include "corvane/core/error.hpp"
#include "corvane/platform/clipboard.hpp"
#include "services/clip/clip_change.hpp"
#include "services/clip/clipboard_inbox.hpp"

namespace corvane {

inline constexpr std::chrono::milliseconds CLIPBOARD_POLL{300};

// The running thread, owned by the role's services: when this goes the thread is
// asked to end and joined (it ends after the clipboard call in progress). A thread
// waiting to hand a change over ends only once the receiving end of the
// local-change channel is gone: drop that first.
class ClipboardThread {
 public:
  ClipboardThread() = default;
  ClipboardThread(ClipboardThread&&) noexcept = default;
  ClipboardThread& operator=(ClipboardThread&& other) noexcept;
  ~ClipboardThread();

  // Contents received from peers for this clipboard (puts never wait).
  const std::shared_ptr<ClipboardInbox>& inbox() const { return inbox_; }

  struct Stop;

 private:
  friend Result<ClipboardThread> spawn_clipboard_thread(std::unique_ptr<LocalClipboard>, std::uint64_t,
                                                        Sender<ClipChange>);
  void end();

  std::shared_ptr<ClipboardInbox> inbox_;
  std::shared_ptr<Stop> stop_;
  std::thread thread_;
};

// Starts the thread on `clipboard` with the size limit `max_bytes`. Fails with
// "spawn clipboard thread" when the thread cannot be created.
Result<ClipboardThread> spawn_clipboard_thread(std::unique_ptr<LocalClipboard> clipboard, std::uint64_t max_bytes,
                                               Sender<ClipChange> local_changes);

}  // namespace corvane
