/*
 * Races a frame read against a timer, both run by the calling coroutine.
 */
#include "common/timed_read.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace corvane {

asio::awaitable<std::optional<ReadOutcome>> read_frame_within(FramedReader& reader,
                                                              std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish cancels the other; index 0 is the read, whose outcome may itself be an
  // error or end of stream.
  auto first = co_await (reader.read_frame() || timer.async_wait(asio::use_awaitable));
  if (first.index() == 0) co_return std::get<0>(std::move(first));
  co_return std::nullopt;
}

}  // namespace corvane
