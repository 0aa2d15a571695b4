#include "corvane/net/writer.hpp"

#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "corvane/core/log.hpp"
#include "corvane/net/framed.hpp"

namespace corvane {

void push_input(Sender<Message>& queue, Message message) {
  if (queue.try_send(std::move(message)) != SendStatus::Ok)
    logger_for("corvane::server")->warn("input queue full or closed; dropping event");
}

WriterQueues make_writer_queues(asio::any_io_executor executor) {
  auto waker = std::make_shared<Waker>(executor);
  // Input reaches the socket on the thread that queued it, once that task yields.
  auto control = make_channel<Message>(CONTROL_QUEUE_CAPACITY, executor, waker, Wake::AfterThisTask);
  auto files = make_channel<Message>(FILE_QUEUE_CAPACITY, executor, waker);
  return {{std::move(control.tx), std::move(files.tx)},
          {std::move(control.rx), std::move(files.rx), std::move(waker)}};
}

asio::awaitable<void> writer_task(WriteHalf half, WriterInbox inbox) {
  auto log = logger_for("corvane::server");
  for (;;) {
    std::optional<Message> next;
    RecvStatus status = inbox.control.try_recv(next);
    if (status == RecvStatus::Empty && inbox.files.size() > 0 && !half.conn->writable_now()) {
      // A file message is taken only once the socket has room for it: until then it
      // stays queued, and input that comes meanwhile goes out ahead of its bytes.
      half.conn->notify_when_writable(inbox.waker);
      co_await inbox.waker->wait();
      continue;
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
