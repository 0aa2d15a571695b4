/*
 * Runs the clipboard rounds on a thread that owns the clipboard object. The handle and the thread
 * share the inbox and the stop flag through shared pointers, so the handle can be moved while the
 * thread runs. Destroying the handle sets the flag and then joins.
 */
#include "services/clip/clipboard_thread.hpp"

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "corvane/core/thread_name.hpp"
#include "corvane/host/os_error.hpp"
#include "services/clip/clipboard_sync.hpp"

namespace corvane {

// The handle's request to end, which also cuts the wait between two rounds short.
struct ClipboardThread::Stop {
  std::mutex mu;
  std::condition_variable cv;
  bool requested = false;

  // Waits `period`; true when the thread is to end.
  bool wait(std::chrono::milliseconds period) {
    std::unique_lock lk(mu);
    // The flag is tested before sleeping, so a request made between two waits ends the next one at
    // once, and a spurious wakeup does not.
    return cv.wait_for(lk, period, [&] { return requested; });
  }
  void request() {
    {
      // Set under the lock: otherwise the notification could fall between the waiter's test and
      // its sleep, and the thread would sleep out the period.
      std::lock_guard lk(mu);
      requested = true;
    }
    cv.notify_all();
  }
};

namespace {

void clipboard_thread(std::unique_ptr<LocalClipboard> clipboard, std::uint64_t max_bytes,
                      std::shared_ptr<ClipboardInbox> remote, Sender<ClipChange> local,
                      std::shared_ptr<ClipboardThread::Stop> stop) {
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
    if (stop->wait(CLIPBOARD_POLL)) return;
  }
}

}  // namespace

ClipboardThread& ClipboardThread::operator=(ClipboardThread&& other) noexcept {
  if (this != &other) {
    // The old thread must be joined first, since assigning over a joinable std::thread terminates
    // the process.
    end();
    inbox_ = std::move(other.inbox_);
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

ClipboardThread::~ClipboardThread() { end(); }

void ClipboardThread::end() {
  if (stop_) stop_->request();
  // A moved-from or default handle has no stop flag and no joinable thread, so both steps are
  // skipped.
  if (thread_.joinable()) thread_.join();
}

Result<ClipboardThread> spawn_clipboard_thread(std::unique_ptr<LocalClipboard> clipboard, std::uint64_t max_bytes,
                                               Sender<ClipChange> local_changes) {
  ClipboardThread handle;
  handle.inbox_ = std::make_shared<ClipboardInbox>();
  handle.stop_ = std::make_shared<ClipboardThread::Stop>();
  try {
    handle.thread_ = std::thread(clipboard_thread, std::move(clipboard), max_bytes, handle.inbox_,
                                 std::move(local_changes), handle.stop_);
  } catch (const std::system_error& e) {
    return std::unexpected(Error("spawn clipboard thread", {os_error_text(e.code())}));
  }
  return handle;
}

}  // namespace corvane
