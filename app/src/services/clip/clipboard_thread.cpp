#include "services/clip/clipboard_thread.hpp"

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane/core/thread_name.hpp"
#include "services/clip/clipboard_sync.hpp"
#include "shell/os_error.hpp"


namespace corvane {
namespace {

void clipboard_thread(std::unique_ptr<LocalClipboard> clipboard, std::uint64_t max_bytes,
                      Receiver<ClipChange> remote, Sender<ClipChange> local) {
  name_this_thread("corvane-clipboard");
  ClipboardSync sync(*clipboard, max_bytes);
  sync.start();
  while (!local.is_closed()) {
    // Received contents first, so that one just written is known when the
    // clipboard is read next.
    std::optional<ClipChange> item;
    while (remote.try_recv(item) == RecvStatus::Item) {
      sync.apply_remote(*item);
      item.reset();
    }
    if (auto change = sync.local_change()) {
      if (!local.send_blocking(std::move(*change))) return;
    }
    std::this_thread::sleep_for(CLIPBOARD_POLL);
  }
}

}  // namespace

Result<Sender<ClipChange>> spawn_clipboard_thread(std::unique_ptr<LocalClipboard> clipboard, std::uint64_t max_bytes,
                                                  Sender<ClipChange> local_changes) {
  auto remote = make_channel<ClipChange>(0);
  try {
    std::thread(clipboard_thread, std::move(clipboard), max_bytes, std::move(remote.rx), std::move(local_changes))
        .detach();
  } catch (const std::system_error& e) {
    return std::unexpected(Error("spawn clipboard thread", {os_error_text(e.code())}));
  }
  return std::move(remote.tx);
}

}  // namespace corvane
