#include "services/files/file_lane.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "services/files/delivery_probe.hpp"
#include "services/files/transfer_shutdown.hpp"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// Announcements that wait for room in one peer's file queue, at most.
constexpr std::size_t MAX_WAITING_ANNOUNCEMENTS = 1024;
// How long a stopping lane waits for its cancels to leave.
constexpr std::chrono::seconds STOP_WAIT_LIMIT{2};

bool is_answer(const Message& m) {
  return std::holds_alternative<msg::FileAccept>(m) || std::holds_alternative<msg::FileReject>(m) ||
         std::holds_alternative<msg::FileCancel>(m);
}

// What the lane puts into one peer's file queue, in the lane's order. A message
// either goes in within a bounded wait or, when it must not be lost (an answer, a
// cancel), is announced: kept and put in by a task of its own once there is room,
// while the connection lasts. Later messages wait behind it, so that a peer never
// gets them before it.
class Outbox : public std::enable_shared_from_this<Outbox> {
 public:
  Outbox(asio::any_io_executor ex, Sender<Message> queue)
      : ex_(ex), queue_(std::move(queue)), drained_(std::move(ex)) {}

  bool closed() const { return queue_.is_closed(); }

  // Ok, Full when `deadline` passed first (the message is dropped), Closed.
  asio::awaitable<SendStatus> send_until(Message m, Clock::time_point deadline) {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
      {
        std::lock_guard lk(mu_);
        if (waiting_.empty()) break;
      }
      if (Clock::now() >= deadline) co_return SendStatus::Full;
      asio::steady_timer timer(ex_, deadline);
      co_await (drained_.wait() || timer.async_wait(asio::use_awaitable));
    }
    co_return co_await queue_.send_until(std::move(m), deadline);
  }

  // False when too many wait already: the message is lost.
  bool announce(Message m) {
    {
      std::lock_guard lk(mu_);
      if (waiting_.size() >= MAX_WAITING_ANNOUNCEMENTS) return false;
      waiting_.push_back(std::move(m));
      if (pumping_) return true;
      pumping_ = true;
    }
    // Outside the lock: the pump may start right here.
    asio::co_spawn(ex_, pump(shared_from_this()), asio::detached);
    return true;
  }

 private:
  static asio::awaitable<void> pump(std::shared_ptr<Outbox> self) {
    for (;;) {
      std::optional<Message> next;
      {
        std::lock_guard lk(self->mu_);
        if (self->waiting_.empty()) {
          self->pumping_ = false;
          self->drained_.notify();
          co_return;
        }
        next = self->waiting_.front();
      }
      const bool sent = co_await self->queue_.send(std::move(*next));
      std::lock_guard lk(self->mu_);
      if (sent) {
        self->waiting_.pop_front();
      } else {
        // The connection is gone: nobody is left to tell.
        self->waiting_.clear();
      }
    }
  }

  asio::any_io_executor ex_;
  Sender<Message> queue_;
  std::mutex mu_;
  std::deque<Message> waiting_;
  bool pumping_ = false;
  Waker drained_;
};

struct Lane {
  LaneSetup setup;
  asio::any_io_executor ex;
  // By peer name; "" is the lane's own peer.
  std::map<std::string, std::shared_ptr<Outbox>> outboxes;
  // An answer to the lane's own peer could not even be kept for later.
  bool answers_lost = false;

  Outbox& outbox(const std::string& name, const Sender<Message>& queue) {
    auto& box = outboxes[name];
    if (!box || box->closed()) box = std::make_shared<Outbox>(ex, queue);
    return *box;
  }
  Outbox& own() { return outbox("", setup.replies); }
};

// An answer for the lane's own peer: never lost while the connection lasts.
asio::awaitable<void> reply(Lane& lane, Message message) {
  Outbox& box = lane.own();
  Message copy = message;
  const auto status = co_await box.send_until(std::move(copy), Clock::now() + lane.setup.wait_limit);
  if (status == SendStatus::Full && !box.announce(std::move(message))) lane.answers_lost = true;
}

asio::awaitable<void> relay(LaneItem::Relay& to, Message message, Lane& lane) {
  if (to.state->cancelled || !to.to_files) co_return;
  const std::uint64_t id = file_transfer_id(message);
  Outbox& box = lane.outbox(to.to_name, to.to_files);
  const auto until = Clock::now() + lane.setup.wait_limit;
  if (is_answer(message)) {
    // An answer travels back to the offering client whatever it takes.
    Message copy = message;
    if (co_await box.send_until(std::move(copy), until) == SendStatus::Full) (void)box.announce(std::move(message));
    co_return;
  }
  // Noted before the end message can reach the destination, so that the destination
  // never has it while the route still looks unfinished.
  const bool end = std::holds_alternative<msg::FileEnd>(message);
  if (end) to.state->end_handed_on = Clock::now().time_since_epoch().count();
  const auto status = co_await box.send_until(std::move(message), until);
  if (end && status != SendStatus::Ok) to.state->end_handed_on = 0;
  if (status != SendStatus::Full) co_return;  // sent, or the target is gone: dropped
  to.state->cancelled = true;
  const std::string reason = stalled_reason(to.to_name);
  // The stalled destination hears of it once it reads again, the offering client now.
  (void)box.announce(msg::FileCancel{id, reason});
  // Named: GCC 12 mishandles temporaries handed to co_await.
  Message back = msg::FileCancel{id, reason};
  co_await reply(lane, std::move(back));
}

// The process stops: ends every incoming transfer of the lane, telling the peer, and
// waits (briefly) until the connection's writer has taken the cancels.
asio::awaitable<void> end_incoming(Lane& lane) {
  const std::string reason = fmt::format("'{}' is stopping", lane.setup.transfers.self_name);
  std::vector<std::uint64_t> ids;
  for (const auto& [id, transfer] : lane.setup.transfers.incoming_transfers) ids.push_back(id);
  for (std::uint64_t id : ids) {
    drop_transfer(lane.setup.transfers, id);
    (void)lane.own().announce(msg::FileCancel{id, reason});
  }
  asio::steady_timer timer(lane.ex);
  const auto deadline = Clock::now() + STOP_WAIT_LIMIT;
  // Bounded by STOP_WAIT_LIMIT.
  while (!ids.empty() && lane.setup.replies.queued() > 0 && Clock::now() < deadline) {
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<void> run_lane(Receiver<LaneItem> items, LaneSetup setup) {
  // Named first: GCC 12 mishandles a co_await inside an aggregate's initializer.
  const asio::any_io_executor ex = co_await asio::this_coro::executor;
  Lane lane;
  lane.setup = std::move(setup);
  lane.ex = ex;
  while (auto item = co_await items.recv()) {
    if (item->ending) {
      co_await end_incoming(lane);
      *item->ending = true;
      continue;
    }
    if (item->answer_instead) {
      item->credit.give_back();
      Message instead = std::move(*item->answer_instead);
      co_await reply(lane, std::move(instead));
      continue;
    }
    if (item->relay) {
      co_await relay(*item->relay, std::move(item->message), lane);
      continue;
    }
    if (is_answer(item->message) &&
        lane.setup.outgoing->answer(lane.setup.peer, item->message) == OutgoingTransfers::Answered::Probe) {
      continue;  // the probe did its work; its refusal is no news
    }
    std::optional<Message> answer;
    const auto* offer = std::get_if<msg::FileOffer>(&item->message);
    if (offer && lane.answers_lost && is_delivery_probe(*offer)) {
      // An answer this peer was due is lost: nothing may pass for a confirmation.
      answer = msg::FileCancel{offer->id, "an earlier answer to this computer could not be sent"};
    } else {
      answer = handle_file_message(item->message, lane.setup.transfers);
    }
    item->credit.give_back();
    if (answer) {
      Message out = std::move(*answer);
      co_await reply(lane, std::move(out));
    }
  }
  lane.setup.outgoing->peer_gone(lane.setup.peer, "channel closed");
}

}  // namespace

FileLane::FileLane(asio::any_io_executor ex, LaneSetup setup) {
  // Not on the caller's strand (the connection's, or the server loop's): hashing and
  // writing a chunk never hold up the connection's reading or the loop. But on a
  // strand of its own: the runtime's threads would otherwise run the lane's pieces
  // (the lane, its outboxes' pumps, the two sides of a wait with a time limit) at
  // once, and Asio's cancellation of the losing side of such a wait is not safe
  // across threads: a lost cancel leaves the wait, and the lane, stuck for good.
  asio::any_io_executor inner = ex;
  if (const auto* strand = ex.target<asio::strand<asio::any_io_executor>>())
    inner = strand->get_inner_executor();
  else if (const auto* io_strand = ex.target<asio::strand<asio::io_context::executor_type>>())
    inner = io_strand->get_inner_executor();
  ex = asio::make_strand(inner);
  auto channel = make_channel<LaneItem>(0, ex);
  items_ = std::make_shared<Sender<LaneItem>>(std::move(channel.tx));
  register_lane(items_);
  asio::co_spawn(ex, run_lane(std::move(channel.rx), std::move(setup)), asio::detached);
}

void FileLane::push(LaneItem item) {
  if (items_) (void)items_->try_send(std::move(item));
}

std::string stalled_reason(const std::string& stuck) {
  return fmt::format("transfer cancelled: '{}' stopped reading", stuck);
}

}  // namespace corvane
