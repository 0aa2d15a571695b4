#include "services/files/file_lane.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>
#include <mutex>
#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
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
  // What goes to the lane's own peer.
  std::shared_ptr<Outbox> own_box;
  // What is relayed to other clients, by name.
  std::map<std::string, std::shared_ptr<RelayOutbox>> relays;
  // An answer to the lane's own peer could not even be kept for later.
  bool answers_lost = false;
  // When each incoming transfer last had a message.
  std::unordered_map<std::uint64_t, Clock::time_point> heard;

  Outbox& own() {
    if (!own_box || own_box->closed()) own_box = std::make_shared<Outbox>(ex, setup.replies);
    return *own_box;
  }

  RelayOutbox& relay_box(const std::string& name, const Sender<Message>& queue) {
    auto& box = relays[name];
    if (!box || box->closed()) {
      // What the sending client is told of its relayed transfers waits for room like
      // any answer to it, without holding up the outbox.
      own();
      std::weak_ptr<Outbox> to_sender = own_box;
      box = std::make_shared<RelayOutbox>(ex, name, queue, setup.wait_limit, [to_sender](Message m) {
        if (auto sender = to_sender.lock()) (void)sender->announce(std::move(m));
      });
    }
    return *box;
  }
};

// An answer for the lane's own peer: never lost while the connection lasts.
asio::awaitable<void> reply(Lane& lane, Message message) {
  Outbox& box = lane.own();
  Message copy = message;
  const auto status = co_await box.send_until(std::move(copy), Clock::now() + lane.setup.wait_limit);
  if (status == SendStatus::Full && !box.announce(std::move(message))) lane.answers_lost = true;
}

// Hands a message to the outbox of the client it is relayed to; never waits.
void relay(LaneItem& item, Lane& lane) {
  LaneItem::Relay& to = *item.relay;
  if (!to.to_files) return;  // the destination is gone
  lane.relay_box(to.to_name, to.to_files)
      .put(RelayOutbox::Item{std::move(item.message), to.state, std::move(item.credit), to.probe});
}

// Cancels the incoming transfers that have had no message for the idle limit.
asio::awaitable<void> end_idle(Lane& lane) {
  auto& incoming = lane.setup.transfers.incoming_transfers;
  std::erase_if(lane.heard, [&](const auto& entry) { return !incoming.contains(entry.first); });
  const auto now = Clock::now();
  std::vector<std::uint64_t> idle;
  for (const auto& [id, transfer] : incoming) {
    auto [heard, fresh] = lane.heard.try_emplace(id, now);
    if (!fresh && now - heard->second >= lane.setup.idle_limit) idle.push_back(id);
  }
  for (std::uint64_t id : idle) {
    drop_transfer(lane.setup.transfers, id);
    lane.heard.erase(id);
    Message cancel = msg::FileCancel{id, idle_reason(lane.setup.idle_limit)};
    co_await reply(lane, std::move(cancel));
  }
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
    if (item->sweep) {
      co_await end_idle(lane);
      continue;
    }
    if (item->relay) {
      relay(*item, lane);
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
      const std::uint64_t id = file_transfer_id(item->message);
      if (lane.setup.transfers.incoming_transfers.contains(id)) lane.heard[id] = Clock::now();
    }
    item->credit.give_back();
    if (answer) {
      Message out = std::move(*answer);
      co_await reply(lane, std::move(out));
    }
  }
  lane.setup.outgoing->peer_gone(lane.setup.peer, "channel closed");
}

// Asks the lane to look for idle incoming transfers a few times per idle limit,
// for as long as the lane runs. It ends as soon as the lane goes (SweepEnd cancels
// its timer), so that a stopping process never waits for its next round.
asio::awaitable<void> sweep_lane(std::weak_ptr<Sender<LaneItem>> lane, std::shared_ptr<asio::steady_timer> timer,
                                 Clock::duration idle_limit) {
  for (;;) {
    timer->expires_after(std::max<Clock::duration>(idle_limit / 4, std::chrono::milliseconds(50)));
    std::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    auto items = lane.lock();
    if (!items) co_return;
    LaneItem sweep{msg::Bye{}, std::nullopt, {}};
    sweep.sweep = true;
    if (items->try_send(std::move(sweep)) != SendStatus::Ok) co_return;
  }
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
  const auto idle_limit = setup.idle_limit;
  asio::co_spawn(ex, run_lane(std::move(channel.rx), std::move(setup)), asio::detached);
  auto timer = std::make_shared<asio::steady_timer>(ex);
  sweep_ = std::make_shared<SweepEnd>(ex, timer);
  asio::co_spawn(ex, sweep_lane(items_, std::move(timer), idle_limit), asio::detached);
}

FileLane::SweepEnd::~SweepEnd() {
  // The timer is the lane strand's: it is cancelled there.
  asio::post(ex, [timer = std::move(timer)] { timer->cancel(); });
}

void FileLane::push(LaneItem item) {
  if (items_) (void)items_->try_send(std::move(item));
}

std::string idle_reason(std::chrono::steady_clock::duration idle_limit) {
  return fmt::format("transfer cancelled: nothing of it arrived for {} s", limit_seconds(idle_limit));
}

}  // namespace corvane
