#include "corvane/net/writer.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "corvane/core/log.hpp"
#include "corvane/net/framed.hpp"

namespace corvane {

void push_input(Sender<Message>& queue, Message message) {
  if (queue.try_send(std::move(message)) != SendStatus::Ok)
    logger_for("corvane::server")->warn("input queue full or closed; dropping event");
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
  auto control = make_channel<Message>(CONTROL_QUEUE_CAPACITY, executor, waker);
  auto files = make_channel<Message>(FILE_QUEUE_CAPACITY, executor, waker);
  return {{std::move(control.tx), std::move(files.tx)},
          {std::move(control.rx), std::move(files.rx), std::move(waker)}};
}

asio::awaitable<void> writer_task(WriteHalf half, WriterInbox inbox) {
  auto log = logger_for("corvane::server");
  for (;;) {
    std::optional<Message> next;
    RecvStatus status = inbox.control.try_recv(next);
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
