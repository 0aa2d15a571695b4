// A scripted TLS client for the role tests: connects with a given identity, writes
// chosen frames and reads what the server sends.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include "corvane/net/framed.hpp"
#include "corvane/net/read_deadline.hpp"
#include "corvane/net/tls.hpp"

namespace corvane::test {

struct FakePeer {
  std::shared_ptr<TlsConnection> conn;
  std::unique_ptr<FramedReader> reader;
  WriteHalf writer;

  static asio::awaitable<FakePeer> connect(std::string address, const Identity& identity, std::string pin) {
    auto ex = co_await asio::this_coro::executor;
    std::optional<std::string> p = std::move(pin);
    auto est = co_await tls_connect(ex, address, identity, std::move(p));
    if (!est) throw std::runtime_error("connect failed: " + est.error().display());
    auto [r, w] = split(est->stream);
    FakePeer peer{est->stream, std::make_unique<FramedReader>(std::move(r)), std::move(w)};
    co_return peer;
  }

  asio::awaitable<bool> send(Message m) {
    const Message message = std::move(m);
    auto written = co_await write_frame(writer, message);
    co_return written.has_value();
  }

  // The next frame, or nullopt after `limit`.
  asio::awaitable<std::optional<ReadOutcome>> next(std::chrono::milliseconds limit) {
    TimedRead r = co_await read_frame_within(*reader, limit);
    if (r.ending == TimedRead::Ending::Expired) co_return std::nullopt;
    co_return std::move(r).outcome();
  }
};

inline msg::Hello hello_from(std::string name, std::uint16_t version = PROTOCOL_VERSION) {
  return msg::Hello{version, std::move(name), "linux", {Monitor{"M", {0, 0, 1920, 1080}, true}}};
}

}  // namespace corvane::test
