// The one task per connection that writes to the peer after the greeting, fed by
// two queues: the control queue (served first, senders never wait) and the file
// queue (senders wait for room). The bytes waiting per connection are bounded:
// the control queue holds at most 1024 messages of which every kind but a
// clipboard content is small (beyond them only releases and one newest position
// after each, see push_input), and at most one or two clipboard contents (see
// push_clipboard); the file queue holds at most 8 chunks.
#pragma once

#include <cstddef>
#include <memory>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/net/tls_connection.hpp"
#include "corvane/proto/message.hpp"

namespace corvane {

inline constexpr std::size_t CONTROL_QUEUE_CAPACITY = 1024;
inline constexpr std::size_t FILE_QUEUE_CAPACITY = 8;

// The sending ends held for one connection. Dropping every copy of either one
// stops the writer once that queue is drained.
struct OutgoingQueues {
  Sender<Message> control;  // try_send: never waits, drops when full or closed
  Sender<Message> files;    // co_await send: waits for room, false when closed
};

// The receiving ends, read only by the writer task; both wake one shared waker.
struct WriterInbox {
  Receiver<Message> control;
  Receiver<Message> files;
  std::shared_ptr<Waker> waker;
};

struct WriterQueues {
  OutgoingQueues senders;
  WriterInbox inbox;
};

// Puts `message` on a control queue without ever waiting. What lets go of a key
// or button on the peer (a release, Leave) is always queued, beyond the bound when
// the queue is full: releases are few, and a lost one leaves the key held there. A
// MouseMove finding the queue full replaces the MouseMove queued last, or follows
// whatever else is last beyond the bound, so that the newest position still
// arrives. Anything else finding the queue full, and anything on a closed queue, is
// dropped with the warning "input queue full or closed; dropping event" (target
// "corvane::server", on the client as well).
void push_input(Sender<Message>& queue, Message message);

// Puts a clipboard content on a control queue without ever waiting, so that at
// most one content (two after one numbered 0) waits per connection: it replaces
// the content still queued before it, which the peer would only overwrite, and is
// itself dropped when the peer would take it as stale after that one (its number
// is not above it). A number of 0 resets the peer's count: every content queued
// before it goes. Full or closed: dropped with push_input's warning.
void push_clipboard(Sender<Message>& queue, msg::ClipboardUpdate update);

// Creates both queues on `executor`.
WriterQueues make_writer_queues(asio::any_io_executor executor);

// Writes queued messages until a queue is closed and drained or a write fails
// (logged at DEBUG on "corvane::server" as "writer closed: {}"). A control
// message ready at the moment always goes before a file message, and a file
// message is taken only when the socket has room for it, so that input queued
// while the socket drains still goes ahead of it. File data is also held back
// while the kernel holds the connection's file budget (send_budget.hpp; a chunk
// may go in pieces), looked at again every half millisecond while it waits. A
// message that cannot be framed is dropped with a WARN line and the writer goes on.
asio::awaitable<void> writer_task(WriteHalf half, WriterInbox inbox);

// Creates the queues, starts writer_task as a detached task on the connection's
// strand (so its writes go out inline) and returns the sending ends at once.
OutgoingQueues spawn_writer(WriteHalf half);

}  // namespace corvane
