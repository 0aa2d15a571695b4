/*
 * Keeps a process-wide list of the lanes' inboxes and, at shutdown, sends each living one an item
 * that carries a done flag, then polls the flags until all are set or the time is up. The list
 * holds weak pointers, so being registered keeps no inbox alive.
 */
#include "services/files/transfer_shutdown.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "services/files/file_lane.hpp"

namespace corvane {
namespace {

std::mutex lanes_mu;
std::vector<std::weak_ptr<Sender<LaneItem>>> lanes;

constexpr std::chrono::milliseconds POLL{10};

}  // namespace

void register_lane(const std::shared_ptr<Sender<LaneItem>>& items) {
  std::lock_guard lk(lanes_mu);
  // Entries of lanes that have gone are dropped here, so the list does not keep growing as lanes
  // come and go.
  std::erase_if(lanes, [](const auto& weak) { return weak.expired(); });
  lanes.push_back(items);
}

asio::awaitable<void> end_all_transfers(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::shared_ptr<std::atomic<bool>>> pending;
  {
    // The block releases the lock before the first co_await, so the mutex is not held while this
    // coroutine is suspended.
    std::lock_guard lk(lanes_mu);
    for (const auto& weak : lanes) {
      auto items = weak.lock();
      if (!items) continue;
      auto done = std::make_shared<std::atomic<bool>>(false);
      LaneItem item{msg::Bye{}, std::nullopt, {}};
      item.ending = done;
      if (items->try_send(std::move(item)) == SendStatus::Ok) pending.push_back(std::move(done));
    }
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Bounded by `limit`.
  while (std::chrono::steady_clock::now() < deadline) {
    // With nothing pending this stays true, and the call ends without a single wait.
    bool all = true;
    for (const auto& done : pending) all = all && done->load();
    if (all) break;
    timer.expires_after(POLL);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace corvane
