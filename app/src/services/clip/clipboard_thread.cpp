#include "services/clip/clipboard_thread.hpp"

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane/core/thread_name.hpp"
#include "corvane/host/os_error.hpp"
#include "services/clip/clipboard_sync.hpp"

namespace corvane {
namespace {

void clipboard_thread(std::unique_ptr<LocalClipboard> clipboard, std::uint64_t max_bytes,
                      std::shared_ptr<ClipboardInbox> remote, Sender<ClipChange> local) {
  name_this_thread("corvane-clipboard");
  ClipboardSync sync(*clipboard, max_bytes);
  sync.start();
  while (!local.is_closed()) {
    // The received content first, so that one just written is known when the
    // clipboard is read next.
    if (auto next = remote->take()) sync.apply_remote(next->item, next->reset_first);
    if (auto change = sync.local_change()) {
      if (!local.send_blocking(std::move(*change))) return;
    }
    std::this_thread::sleep_for(CLIPBOARD_POLL);
  }
}

}  // namespace

Result<std::shared_ptr<ClipboardInbox>> spawn_clipboard_thread(std::unique_ptr<LocalClipboard> clipboard,
                                                               std::uint64_t max_bytes,
                                                               Sender<ClipChange> local_changes) {
  auto remote = std::make_shared<ClipboardInbox>();
  try {
    std::thread(clipboard_thread, std::move(clipboard), max_bytes, remote, std::move(local_changes)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(Error("spawn clipboard thread", {os_error_text(e.code())}));
  }
  return remote;
}

}  // namespace corvane
