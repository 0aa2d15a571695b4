// The clipboard thread "corvane-clipboard": a plain thread (every clipboard call
// blocks) that keeps this computer's clipboard in step with the others through two
// channels. Every 300 ms it applies the newest content that arrived from peers
// (the inbox keeps only that one), then looks at the local clipboard and hands a
// new content to the role (waiting while 8 are queued). It ends when the role has
// dropped the receiving end of the local-change channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "corvane/core/channel.hpp"
#include "corvane/core/error.hpp"
#include "corvane/platform/clipboard.hpp"
#include "services/clip/clip_change.hpp"
#include "services/clip/clipboard_inbox.hpp"

namespace corvane {

inline constexpr std::chrono::milliseconds CLIPBOARD_POLL{300};

// Starts the thread on `clipboard` with the size limit `max_bytes`; returns the
// inbox of contents received from peers (puts never wait). Fails with "spawn
// clipboard thread" when the thread cannot be created.
Result<std::shared_ptr<ClipboardInbox>> spawn_clipboard_thread(std::unique_ptr<LocalClipboard> clipboard,
                                                               std::uint64_t max_bytes,
                                                               Sender<ClipChange> local_changes);

}  // namespace corvane
