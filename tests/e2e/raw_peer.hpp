// A scripted client of the rig's server, speaking the wire protocol over TLS with
// a certificate the server trusts: it greets, then sends and reads chosen messages.
// Each call runs its step on the peer's own context until done or a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_future.hpp>

#include "corvane/net/framed.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/net/tls.hpp"
#include "harness/rig.hpp"

namespace corvane::e2e {

class RawPeer {
 public:
  // Connects to the rig's server as `name` and waits for its Welcome.
  RawPeer(Rig& rig, const Identity& identity, std::string name) {
    const std::string address = "127.0.0.1:" + std::to_string(rig.port);
    auto connected = run([&]() -> asio::awaitable<std::expected<TlsEstablished, NetError>> {
      std::optional<std::string> pin = rig.server_fp;
      co_return co_await tls_connect(io_.get_executor(), address, identity, std::move(pin));
    }());
    if (!connected || !*connected) throw RigError("raw peer: no connection\n" + rig.report());
    conn_ = (*connected)->stream;
    auto [r, w] = split(conn_);
    reader_ = std::make_unique<FramedReader>(std::move(r));
    writer_ = std::move(w);
    send(msg::Hello{PROTOCOL_VERSION, std::move(name), "linux", {Monitor{"V", {0, 0, 800, 600}, true}}});
    if (!next_of<msg::Welcome>(std::chrono::seconds(10))) throw RigError("raw peer: no Welcome\n" + rig.report());
  }
  ~RawPeer() {
    if (conn_) conn_->close();
  }

  void send(Message m) {
    auto done = run([&]() -> asio::awaitable<bool> {
      const Message named = std::move(m);
      auto written = co_await write_frame(writer_, named);
      co_return written.has_value();
    }());
    if (!done || !*done) throw std::runtime_error("raw peer: write failed");
  }

  // The next message; nothing after `limit` or at the end of the connection.
  std::optional<Message> next(std::chrono::milliseconds limit) {
    using namespace asio::experimental::awaitable_operators;
    auto got = run(
        [&]() -> asio::awaitable<std::optional<Message>> {
          asio::steady_timer timer(io_, limit);
          auto first = co_await (reader_->read_frame() || timer.async_wait(asio::use_awaitable));
          if (first.index() != 0) co_return std::nullopt;
          auto& outcome = std::get<0>(first);
          if (!outcome || !*outcome) co_return std::nullopt;
          co_return std::move(**outcome);
        }(),
        limit + std::chrono::seconds(5));
    return got ? std::move(*got) : std::nullopt;
  }

  // The next message that `wanted` accepts, others skipped; nothing after `limit`.
  std::optional<Message> next_matching(const std::function<bool(const Message&)>& wanted,
                                       std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0)) return std::nullopt;
      auto m = next(left);
      if (!m || wanted(*m)) return m;
    }
  }

  // The next message of kind T.
  template <typename T>
  std::optional<T> next_of(std::chrono::milliseconds limit) {
    auto m = next_matching([](const Message& m) { return std::holds_alternative<T>(m); }, limit);
    if (!m) return std::nullopt;
    return std::get<T>(std::move(*m));
  }

  // The next file message (FileAccept, FileReject, FileCancel and the rest).
  std::optional<Message> next_file_message(std::chrono::milliseconds limit) {
    return next_matching([](const Message& m) { return is_file_message(m); }, limit);
  }

 private:
  template <typename T>
  std::optional<T> run(asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto fut = asio::co_spawn(io_, std::move(task), asio::use_future);
    io_.restart();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fut.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
      io_.run_for(std::chrono::milliseconds(10));
    if (fut.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return fut.get();
  }

  asio::io_context io_;
  std::shared_ptr<TlsConnection> conn_;
  std::unique_ptr<FramedReader> reader_;
  WriteHalf writer_;
};

}  // namespace corvane::e2e
