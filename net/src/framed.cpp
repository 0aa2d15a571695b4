#include "corvane/net/framed.hpp"

#include <algorithm>

#include <asio/error.hpp>
#include <asio/ssl/error.hpp>
#include <asio/this_coro.hpp>

#include "corvane/proto/codec.hpp"

namespace corvane {

namespace detail {

// The plaintext buffer write_frame encodes into, kept by the connection between
// frames so that a large frame does not cost a fresh allocation each time. A
// writer takes it and gives it back; a second writer at the same time simply
// works with a buffer of its own.
struct FrameBuffers {
  static constexpr std::size_t KEPT_CAPACITY = 1 << 20;

  static std::vector<std::uint8_t> take(TlsConnection& conn) {
    std::lock_guard lock(conn.frame_mutex_);
    return std::move(conn.spare_frame_);
  }
  static void give_back(TlsConnection& conn, std::vector<std::uint8_t> frame) {
    if (frame.capacity() > KEPT_CAPACITY) return;
    std::lock_guard lock(conn.frame_mutex_);
    if (frame.capacity() > conn.spare_frame_.capacity()) conn.spare_frame_ = std::move(frame);
  }
};

}  // namespace detail

namespace {

// Gives the received bytes' room back to the buffer's real size, even when the
// coroutine waiting for them is destroyed instead of resumed.
struct TrimOnExit {
  std::vector<std::uint8_t>& buffer;
  std::size_t size;
  ~TrimOnExit() { buffer.resize(size); }
};

// The room a reader keeps between frames; more is given back once a frame is out.
constexpr std::size_t KEPT_READ_CAPACITY = 1 << 20;

// How much to ask for in the next read: READ_CHUNK, or for the rest of a larger
// frame whose header is in, as much as has come so far (never past that frame).
// The buffer grows with the bytes that arrive, never with the length a peer only
// announces, and a large frame still arrives in few reads.
std::size_t next_read_size(const std::vector<std::uint8_t>& buffered) {
  if (buffered.size() < 4) return READ_CHUNK;
  const std::size_t body = (std::size_t{buffered[0]} << 24) | (std::size_t{buffered[1]} << 16) |
                           (std::size_t{buffered[2]} << 8) | std::size_t{buffered[3]};
  const std::size_t missing = 4 + body - buffered.size();  // decode_frame found the frame incomplete
  return std::max(READ_CHUNK, std::min(missing, buffered.size()));
}

}  // namespace

FramedReader::FramedReader(ReadHalf half) : half_(std::move(half)) { buffer_.reserve(READ_CHUNK); }

std::optional<ReadOutcome> FramedReader::buffered_frame() {
  auto decoded = decode_frame(buffer_);
  if (!decoded) return ReadOutcome(std::unexpected(NetError::frame(decoded.error())));
  if (!*decoded) return std::nullopt;
  auto& frame = **decoded;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(frame.consumed));
  return ReadOutcome(std::move(frame.message));
}

bool read_interrupted(const ReadOutcome& outcome) {
  return !outcome && outcome.error().kind() == NetError::Kind::Io &&
         outcome.error().code() == asio::error::operation_aborted;
}

asio::awaitable<ReadOutcome> FramedReader::read_frame() {
  for (;;) {
    auto decoded = decode_frame(buffer_);
    if (!decoded) co_return std::unexpected(NetError::frame(decoded.error()));
    auto state = co_await asio::this_coro::cancellation_state;
    const bool abandoned = state.cancelled() != asio::cancellation_type::none;
    if (*decoded && !abandoned) {
      auto& frame = **decoded;
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(frame.consumed));
      if (buffer_.capacity() > KEPT_READ_CAPACITY && buffer_.size() <= READ_CHUNK) {
        std::vector<std::uint8_t> smaller;
        smaller.reserve(READ_CHUNK);
        smaller.assign(buffer_.begin(), buffer_.end());
        buffer_.swap(smaller);
      }
      co_return std::move(frame.message);
    }

    // A coroutine whose wait was abandoned neither starts another read nor hands
    // out a frame (its caller is gone): the frame stays buffered for the next call.
    if (abandoned)
      co_return std::unexpected(NetError::io(asio::error::make_error_code(asio::error::operation_aborted)));

    // Received straight into the buffer's tail.
    const std::size_t had = buffer_.size();
    const std::size_t want = next_read_size(buffer_);
    TrimOnExit trim{buffer_, had};
    buffer_.resize(had + want);
    auto [ec, n] = co_await half_.conn->read_some(asio::buffer(buffer_.data() + had, want));
    trim.size = had + n;
    // A peer closing without close_notify ends the stream as well.
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) co_return std::nullopt;
    if (ec) co_return std::unexpected(NetError::io(ec));
    if (n == 0) co_return std::nullopt;
  }
}

asio::awaitable<std::expected<void, NetError>> write_frame(WriteHalf& half, const Message& message) {
  auto& conn = *half.conn;
  auto frame = detail::FrameBuffers::take(conn);
  if (auto encoded = encode_frame_into(message, frame); !encoded) {
    detail::FrameBuffers::give_back(conn, std::move(frame));
    co_return std::unexpected(NetError::frame(encoded.error()));
  }
  auto ec = co_await conn.write_all(asio::buffer(frame));
  detail::FrameBuffers::give_back(conn, std::move(frame));
  if (ec) co_return std::unexpected(NetError::io(ec));
  co_return std::expected<void, NetError>{};
}

}  // namespace corvane
