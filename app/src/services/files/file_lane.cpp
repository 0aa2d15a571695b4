#include "services/files/file_lane.hpp"

#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <fmt/format.h>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

bool is_answer(const Message& m) {
  return std::holds_alternative<msg::FileAccept>(m) || std::holds_alternative<msg::FileReject>(m) ||
         std::holds_alternative<msg::FileCancel>(m);
}

asio::awaitable<void> relay(LaneItem::Relay& to, Message message, LaneSetup& lane) {
  if (to.state->cancelled) co_return;
  const std::uint64_t id = file_transfer_id(message);
  const auto until = Clock::now() + lane.wait_limit;
  const auto status = co_await to.to_files.send_until(std::move(message), until);
  if (status != SendStatus::Full) co_return;  // sent, or the target is gone: dropped
  to.state->cancelled = true;
  const std::string reason = stalled_reason(to.to_name);
  (void)to.to_files.try_send(msg::FileCancel{id, reason});
  // Named: GCC 12 mishandles temporaries handed to co_await.
  Message back = msg::FileCancel{id, reason};
  const auto back_until = Clock::now() + lane.wait_limit;
  (void)co_await lane.replies.send_until(std::move(back), back_until);
}

asio::awaitable<void> run_lane(Receiver<LaneItem> items, LaneSetup lane) {
  while (auto item = co_await items.recv()) {
    if (item->relay) {
      co_await relay(*item->relay, std::move(item->message), lane);
      continue;
    }
    if (is_answer(item->message)) lane.outgoing->answer(lane.peer, item->message);
    auto reply = handle_file_message(item->message, lane.transfers);
    item->credit.give_back();
    if (reply) {
      const auto until = Clock::now() + lane.wait_limit;
      (void)co_await lane.replies.send_until(std::move(*reply), until);
    }
  }
  lane.outgoing->peer_gone(lane.peer, "channel closed");
}

}  // namespace

FileLane::FileLane(asio::any_io_executor ex, LaneSetup setup) {
  auto channel = make_channel<LaneItem>(0, ex);
  items_ = std::move(channel.tx);
  asio::co_spawn(ex, run_lane(std::move(channel.rx), std::move(setup)), asio::detached);
}

void FileLane::push(LaneItem item) { (void)items_.try_send(std::move(item)); }

std::string stalled_reason(const std::string& stuck) {
  return fmt::format("transfer cancelled: '{}' stopped reading", stuck);
}

}  // namespace corvane
