// Whole messages over a TLS connection: one frame per message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>

#include "corvane/net/net_error.hpp"
#include "corvane/net/tls_connection.hpp"
#include "corvane/proto/message.hpp"

namespace corvane {

// The usual size of one read from the stream; a read for the rest of a larger
// frame may take more (at most what has already come of it), never past that frame.
inline constexpr std::size_t READ_CHUNK = 16384;

// A message; std::nullopt for the end of the stream; or an error.
using ReadOutcome = std::expected<std::optional<Message>, NetError>;

// The reading side of one connection, with the bytes received but not yet decoded.
class FramedReader {
 public:
  explicit FramedReader(ReadHalf half);

  // The next message. Frames already buffered are returned without reading.
  // End of stream when the peer closes, even in the middle of a frame. A frame
  // the codec refuses is Frame (refused as soon as its header is in, the buffer
  // left as it was); a read failure is Io. May be abandoned (cancelled) at any
  // point: bytes are buffered in the step that reads them, so nothing is lost.
  asio::awaitable<ReadOutcome> read_frame();

  // The next message when a whole frame (or one the codec refuses) is already
  // buffered; nothing otherwise. Never reads.
  std::optional<ReadOutcome> buffered_frame();

  std::size_t buffered() const { return buffer_.size(); }
  // The connection this reader reads.
  const std::shared_ptr<TlsConnection>& connection() const { return half_.conn; }

 private:
  ReadHalf half_;
  std::vector<std::uint8_t> buffer_;
};

// True for the outcome of a read that was interrupted (TlsConnection::interrupt_read)
// or abandoned: no frame and no end, the connection goes on.
bool read_interrupted(const ReadOutcome& outcome);

// Sends `message` as one frame and flushes it. Frame (TooLarge) without writing
// anything when it cannot be framed; Io when the write fails. Run it to completion.
asio::awaitable<std::expected<void, NetError>> write_frame(WriteHalf& half, const Message& message);

}  // namespace corvane
