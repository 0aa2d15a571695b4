#include "corvane/net/framed.hpp"

#include <array>

#include <asio/error.hpp>
#include <asio/ssl/error.hpp>
#include <asio/this_coro.hpp>

#include "corvane/proto/codec.hpp"

namespace corvane {

FramedReader::FramedReader(ReadHalf half) : half_(std::move(half)) { buffer_.reserve(READ_CHUNK); }

asio::awaitable<ReadOutcome> FramedReader::read_frame() {
  for (;;) {
    auto decoded = decode_frame(buffer_);
    if (!decoded) co_return std::unexpected(NetError::frame(decoded.error()));
    if (*decoded) {
      auto& frame = **decoded;
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(frame.consumed));
      co_return std::move(frame.message);
    }

    // A coroutine whose wait was abandoned does not start another read.
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none)
      co_return std::unexpected(NetError::io(asio::error::make_error_code(asio::error::operation_aborted)));

    std::array<std::uint8_t, READ_CHUNK> scratch{};
    auto [ec, n] = co_await half_.conn->read_some(asio::buffer(scratch));
    buffer_.insert(buffer_.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
    // A peer closing without close_notify ends the stream as well.
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) co_return std::nullopt;
    if (ec) co_return std::unexpected(NetError::io(ec));
    if (n == 0) co_return std::nullopt;
  }
}

asio::awaitable<std::expected<void, NetError>> write_frame(WriteHalf& half, const Message& message) {
  auto frame = encode_frame(message);
  if (!frame) co_return std::unexpected(NetError::frame(frame.error()));
  auto ec = co_await half.conn->write_all(asio::buffer(*frame));
  if (ec) co_return std::unexpected(NetError::io(ec));
  co_return std::expected<void, NetError>{};
}

}  // namespace corvane
