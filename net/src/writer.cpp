#include "corvane/net/writer.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>

#include "corvane/core/log.hpp"
#include "corvane/net/framed.hpp"
#include "corvane/net/send_budget.hpp"

namespace corvane {

namespace {

// A message that lets go of something the peer holds: a key or button release,
// or Leave, on which the peer releases whatever is still held.
bool lets_go(const Message& m) {
  if (const auto* key = std::get_if<msg::Key>(&m)) return !key->pressed;
  if (const auto* button = std::get_if<msg::MouseButton>(&m)) return !button->pressed;
  return std::holds_alternative<msg::Leave>(m);
}

}  // namespace

void push_input(Sender<Message>& queue, Message message) {
  const SendStatus status = queue.try_edit([&](std::deque<Message>& items, bool room) {
    if (room || lets_go(message)) {
      items.push_back(std::move(message));
      return SendStatus::Ok;
    }
    if (const auto* move = std::get_if<msg::MouseMove>(&message)) {
      // The newest position replaces the one queued last, so the peer's pointer ends
      // where the server's went; after anything else it is queued (once) beyond the
      // bound.
      if (!items.empty() && std::holds_alternative<msg::MouseMove>(items.back()))
        items.back() = *move;
      else
        items.push_back(std::move(message));
      return SendStatus::Ok;
    }
    return SendStatus::Full;
  });
  if (status != SendStatus::Ok) logger_for("corvane::server")->warn("input queue full or closed; dropping event");
}

void push_clipboard(Sender<Message>& queue, msg::ClipboardUpdate update) {
  enum class Outcome { Queued, Replaced, Stale } outcome = Outcome::Queued;
  // A replaced content is freed once the queue's lock is released.
  std::optional<Message> replaced;
  const SendStatus status = queue.try_edit([&](std::deque<Message>& items, bool room) {
    auto is_clip = [](const Message& m) { return std::holds_alternative<msg::ClipboardUpdate>(m); };
    if (update.seq == 0) {
      const auto gone = std::erase_if(items, is_clip);
      if (gone > 0) outcome = Outcome::Replaced;
      if (!room && gone == 0) return SendStatus::Full;
      items.emplace_back(std::move(update));
      return SendStatus::Ok;
    }
    const auto last = std::find_if(items.rbegin(), items.rend(), is_clip);
    // After a queued reset (number 0) the new content follows it; otherwise it
    // takes the place of the queued one, or goes when that one makes it stale.
    if (last != items.rend() && std::get<msg::ClipboardUpdate>(*last).seq != 0) {
      if (update.seq <= std::get<msg::ClipboardUpdate>(*last).seq) {
        outcome = Outcome::Stale;
        return SendStatus::Ok;
      }
      replaced = std::exchange(*last, Message(std::move(update)));
      outcome = Outcome::Replaced;
      return SendStatus::Ok;
    }
    if (!room) return SendStatus::Full;
    items.emplace_back(std::move(update));
    return SendStatus::Ok;
  });
  auto log = logger_for("corvane::server");
  if (status != SendStatus::Ok)
    log->warn("input queue full or closed; dropping event");
  else if (outcome == Outcome::Replaced)
    log->debug("a newer clipboard content replaces one still waiting to be sent");
  else if (outcome == Outcome::Stale)
    log->debug("dropping a clipboard content numbered below one still waiting to be sent");
}

WriterQueues make_writer_queues(asio::any_io_executor executor) {
  auto waker = std::make_shared<Waker>(executor);
  // Input reaches the socket on the thread that queued it, once that task yields.
  auto control = make_channel<Message>(CONTROL_QUEUE_CAPACITY, executor, waker, Wake::AfterThisTask);
  auto files = make_channel<Message>(FILE_QUEUE_CAPACITY, executor, waker);
  return {{std::move(control.tx), std::move(files.tx)}, {std::move(control.rx), std::move(files.rx), std::move(waker)}};
}

namespace {

// What of `held` the kernel may take now (send_budget.hpp): all of it (`held` is
// emptied), its first bytes as a chunk of their own (`held` keeps the rest), or
// nothing.
// A chunk is cut only when it could be framed whole: one that cannot is dropped
// whole, as before.
std::optional<Message> admitted_part(TlsConnection& conn, std::optional<Message>& held) {
  const auto* chunk = std::get_if<msg::FileChunk>(&*held);
  const std::uint64_t bytes = chunk ? chunk->data.size() : 0;
  const bool divisible = chunk && bytes <= FILE_CHUNK_SIZE;
  std::optional<std::uint64_t> admitted = bytes;
  if (const auto path = conn.send_path())
    admitted = file_bytes_admitted(path->unacknowledged, bytes, divisible,
                                   file_in_flight_budget(path->delivery_rate, path->min_rtt_us));
  if (!admitted) return std::nullopt;
  if (*admitted >= bytes) return std::exchange(held, std::nullopt);
  auto& rest = std::get<msg::FileChunk>(*held);
  const auto cut = rest.data.begin() + static_cast<std::ptrdiff_t>(*admitted);
  msg::FileChunk piece{rest.id, rest.offset, std::vector<std::uint8_t>(rest.data.begin(), cut)};
  rest.data.erase(rest.data.begin(), cut);
  rest.offset += *admitted;
  return Message(std::move(piece));
}

// Wakes a writer that holds file data back once a while has passed: the peer's
// acknowledgements raise no event of the socket. One wait at a time. A peer that
// acknowledges nothing for long (it stopped reading) is looked at less often.
class BudgetRecheck {
 public:
  explicit BudgetRecheck(const asio::any_io_executor& ex) : state_(std::make_shared<State>(ex)) {}
  ~BudgetRecheck() { state_->timer.cancel(); }
  BudgetRecheck(const BudgetRecheck&) = delete;
  BudgetRecheck& operator=(const BudgetRecheck&) = delete;

  // A file message was taken: the next hold starts with short waits again.
  void reset() { holds_ = 0; }

  void arm(const std::shared_ptr<Waker>& waker) {
    if (state_->armed) return;
    state_->armed = true;
    state_->timer.expires_after(++holds_ > SHORT_WAITS ? LONG_WAIT : SHORT_WAIT);
    state_->timer.async_wait([state = state_, waker](asio::error_code) {
      state->armed = false;
      waker->notify();
    });
  }

 private:
  // A fraction of the time a slow link takes to carry one file message.
  static constexpr auto SHORT_WAIT = std::chrono::microseconds(500);
  static constexpr unsigned SHORT_WAITS = 40;
  static constexpr auto LONG_WAIT = std::chrono::milliseconds(20);
  struct State {
    explicit State(const asio::any_io_executor& ex) : timer(ex) {}
    asio::steady_timer timer;
    bool armed = false;
  };
  std::shared_ptr<State> state_;
  unsigned holds_ = 0;  // waits since a file message was last taken
};

}  // namespace

asio::awaitable<void> writer_task(WriteHalf half, WriterInbox inbox) {
  auto log = logger_for("corvane::server");
  BudgetRecheck recheck(co_await asio::this_coro::executor);
  // The file message taken from its queue and not yet written in full.
  std::optional<Message> held;
  for (;;) {
    std::optional<Message> next;
    RecvStatus status = inbox.control.try_recv(next);
    if (status == RecvStatus::Empty && (held || inbox.files.size() > 0)) {
      if (!half.conn->writable_now()) {
        // A file message is taken only once the socket has room for it: until then
        // it stays queued, and input that comes meanwhile goes out ahead of its bytes.
        half.conn->notify_when_writable(inbox.waker);
        co_await inbox.waker->wait();
        continue;
      }
      if (!held && inbox.files.try_recv(held) != RecvStatus::Item) {
        held.reset();
        continue;
      }
      next = admitted_part(*half.conn, held);
      if (!next) {
        // Nor while the kernel holds what the path needs to stay busy: beyond it, the
        // bytes would only queue in the link ahead of the next input event.
        recheck.arm(inbox.waker);
        co_await inbox.waker->wait();
        continue;
      }
      recheck.reset();
      status = RecvStatus::Item;
    }
    if (status == RecvStatus::Empty) status = inbox.files.try_recv(next);
    if (status == RecvStatus::Closed) break;
    if (status == RecvStatus::Empty) {
      co_await inbox.waker->wait();
      continue;
    }
    auto written = co_await write_frame(half, *next);
    if (written) continue;
    const NetError& err = written.error();
    if (err.kind() == NetError::Kind::Frame) {
      log->warn("dropping a {} message that cannot be framed: {}", message_kind_name(*next), err.display());
      continue;
    }
    log->debug("writer closed: {}", err.display());
    break;
  }
}

OutgoingQueues spawn_writer(WriteHalf half) {
  const asio::any_io_executor executor = half.conn->strand();
  auto queues = make_writer_queues(executor);
  asio::co_spawn(executor, writer_task(std::move(half), std::move(queues.inbox)), asio::detached);
  return std::move(queues.senders);
}

}  // namespace corvane
