// Reads that end at a deadline: the one way a connection's reader stops waiting
// for a frame that does not come (the Hello's limit, a peer's silence, a session
// loop's next tick). One timer serves every read of the deadline's life; when it
// goes off during a read it ends that read (TlsConnection::interrupt_read), and
// bytes already received stay buffered in the reader for the next one.
//
//   ReadDeadline deadline(reader);
//   TimedRead next = co_await deadline.read(std::chrono::steady_clock::now() + LIMIT);
//   if (next.ending == TimedRead::Ending::Expired) ...
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/net/framed.hpp"
#include "corvane/net/net_error.hpp"
#include "corvane/proto/message.hpp"

namespace corvane {

// How a read with a deadline ended, and what it brought.
struct TimedRead {
  enum class Ending {
    Message,  // `message` holds the frame
    Closed,   // the peer ended the stream
    Failed,   // `error` holds why
    Expired,  // the deadline passed first
    Woken,    // the waker given to the deadline was notified first
  };
  Ending ending;
  std::optional<Message> message;
  std::optional<NetError> error;

  // The same result as FramedReader::read_frame's, for Message, Closed and Failed.
  ReadOutcome outcome() &&;
};

class ReadDeadline {
 public:
  using Clock = std::chrono::steady_clock;
  // No read ever expires.
  static constexpr Clock::time_point NONE = Clock::time_point::max();

  // Reads of `reader`, which must outlive this. When `wake` is given, each notify
  // of it ends the read in progress, or the next one, as Woken; nothing else may
  // wait on it meanwhile.
  explicit ReadDeadline(FramedReader& reader, std::shared_ptr<Waker> wake = nullptr);
  ~ReadDeadline();
  ReadDeadline(const ReadDeadline&) = delete;
  ReadDeadline& operator=(const ReadDeadline&) = delete;

  // The next frame, or Expired once `deadline` has passed without one. One read at
  // a time; any executor.
  asio::awaitable<TimedRead> read(Clock::time_point deadline);

 private:
  struct State;
  FramedReader& reader_;
  std::shared_ptr<State> s_;
};

// One read that may wait `limit` at most.
asio::awaitable<TimedRead> read_frame_within(FramedReader& reader, std::chrono::steady_clock::duration limit);

}  // namespace corvane
