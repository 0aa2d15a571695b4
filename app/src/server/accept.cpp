#include "server/accept.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "common/timing.hpp"
#include "corvane/core/log.hpp"
#include "corvane/core/log_text.hpp"
#include "corvane/core/stoppable_task.hpp"
#include "corvane/net/fingerprint.hpp"
#include "corvane/net/framed.hpp"
#include "corvane/net/read_deadline.hpp"
#include "corvane/net/writer.hpp"
#include "server/reported_monitors.hpp"

namespace corvane {

TrustedClients trusted_by_fingerprint(const std::vector<TrustedPeer>& peers) {
  TrustedClients map;
  for (const auto& peer : peers) map.insert_or_assign(normalize_fingerprint(peer.fingerprint), peer.name);
  return map;
}

namespace {

// What every handshake task of one accept loop shares.
struct AcceptShared {
  TrustedClients trusted;
  std::string self_name;
  Sender<SessionEvent> events;
  std::atomic<std::uint64_t> connection_counter{0};
  std::stop_token stop;
};

// After a failed accept the loop waits this long before the next one, twice as long
// after each further failure up to the most, so that a lasting failure (no
// descriptor left) neither spins nor floods the log.
constexpr std::chrono::milliseconds ACCEPT_PAUSE_FIRST{10};
constexpr std::chrono::milliseconds ACCEPT_PAUSE_MOST{1000};

// The peer's address without its port, as the pending limits count it.
std::string peer_host(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  return ec ? std::string("?") : ep.address().to_string();
}

asio::awaitable<void> admit(asio::ip::tcp::socket socket, ServerTlsConfig tls, std::shared_ptr<AcceptShared> shared,
                            PendingConnections::Slot slot) {
  auto log = logger_for("corvane::server");
  auto established = co_await tls_handshake_server(std::move(socket), std::move(tls));
  if (!established) {
    log->warn("handshake failed: {}", established.error().display());
    co_return;
  }
  auto found = shared->trusted.find(established->fingerprint);
  if (found == shared->trusted.end()) {
    log->warn(
        "rejected unknown client with fingerprint {}. If this is your machine, add it under "
        "[[server.trusted_clients]]",
        established->fingerprint);
    established->stream->close();
    co_return;
  }
  const std::uint64_t number = shared->connection_counter.fetch_add(1) + 1;
  std::string addr = established->stream->remote_address();
  if (addr.empty()) addr = "?";
  std::string name = found->second;
  std::string self_name = shared->self_name;
  Sender<SessionEvent> events = shared->events;
  // The session reads on the connection's strand, beside its writer.
  const auto strand = established->stream->strand();
  spawn_stoppable(strand,
                  serve_client(std::move(established->stream), std::move(name), std::move(self_name), std::move(addr),
                               std::move(events), number, std::move(slot)),
                  shared->stop);
}

}  // namespace

asio::awaitable<void> accept_clients(asio::ip::tcp::acceptor listener, ServerTlsConfig tls, TrustedClients trusted,
                                     std::string self_name, Sender<SessionEvent> events, std::stop_token stop) {
  auto log = logger_for("corvane::server");
  auto shared = std::make_shared<AcceptShared>();
  shared->trusted = std::move(trusted);
  shared->self_name = std::move(self_name);
  shared->events = std::move(events);
  shared->stop = stop;
  auto ex = co_await asio::this_coro::executor;
  PendingConnections pending;
  asio::steady_timer pause_timer(ex);
  std::chrono::milliseconds pause{0};
  while (!co_await stop_requested_here()) {
    auto socket = co_await accept_tcp(listener);
    if (!socket) {
      if (co_await stop_requested_here()) break;
      log->warn("handshake failed: {}", socket.error().display());
      pause = std::clamp(2 * pause, ACCEPT_PAUSE_FIRST, ACCEPT_PAUSE_MOST);
      pause_timer.expires_after(pause);
      co_await pause_timer.async_wait(asio::use_awaitable);
      continue;
    }
    pause = std::chrono::milliseconds{0};
    const std::string host = peer_host(*socket);
    std::string refusal;
    auto slot = pending.try_enter(host, refusal);
    if (!slot) {
      log->warn("refused a connection from {}: {}", host, refusal);
      continue;  // the socket closes here
    }
    spawn_stoppable(asio::make_strand(ex), admit(std::move(*socket), tls, shared, std::move(slot)), stop);
  }
}

asio::awaitable<void> serve_client(std::shared_ptr<TlsConnection> conn, std::string name, std::string self_name,
                                   std::string addr, Sender<SessionEvent> events, std::uint64_t number,
                                   PendingConnections::Slot greeting) {
  auto log = logger_for("corvane::server");
  // The stream closes whichever way this task ends; the writer then fails too.
  CloseOnExit closer(conn);

  auto [read_half, write_half] = split(conn);
  FramedReader reader(std::move(read_half));
  // Once a Heartbeat came, every read may take SILENCE_LIMIT from its start; the
  // Hello may take that long too.
  ReadDeadline deadline(reader);

  TimedRead first = co_await deadline.read(std::chrono::steady_clock::now() + SILENCE_LIMIT);
  msg::Hello* hello = first.message ? std::get_if<msg::Hello>(&*first.message) : nullptr;
  if (!hello || hello->version != PROTOCOL_VERSION) {
    log->warn("client {}: bad or missing Hello", name);
    co_return;
  }
  if (hello->name != name) {
    log->warn("client claims name '{}' but its certificate belongs to '{}'", loggable_quoted(hello->name), name);
    co_return;
  }
  // Values handed to co_await are named: GCC 12 mishandles temporaries there.
  const Message welcome = msg::Welcome{PROTOCOL_VERSION, self_name};
  if (!co_await write_frame(write_half, welcome)) co_return;
  greeting.release();

  // When the writer ends (the server loop dropped this client's link, also because
  // a newer connection of the client replaced this one, or a write failed), the
  // connection closes, and with it this task's reading.
  const asio::any_io_executor strand = conn->strand();
  WriterQueues queues = make_writer_queues(strand);
  asio::co_spawn(
      strand,
      [](WriteHalf half, WriterInbox inbox, std::shared_ptr<TlsConnection> stream) -> asio::awaitable<void> {
        co_await writer_task(std::move(half), std::move(inbox));
        stream->close();
      }(std::move(write_half), std::move(queues.inbox), conn),
      asio::detached);
  std::vector<Monitor> monitors = std::move(hello->monitors);
  limit_reported_monitors(name, monitors);
  SessionEvent connected(SessionEvent::Connected{name, std::move(addr), number, std::move(monitors),
                                                 std::move(queues.senders.control), std::move(queues.senders.files),
                                                 conn});
  if (!co_await events.send(std::move(connected))) co_return;

  // File messages wait for room here, so a slow destination slows their sender down.
  FileBudget budget(conn->get_executor());
  bool heartbeat_seen = false;
  std::string reason;
  for (;;) {
    TimedRead next =
        co_await deadline.read(heartbeat_seen ? std::chrono::steady_clock::now() + SILENCE_LIMIT : ReadDeadline::NONE);
    if (next.ending == TimedRead::Ending::Expired) {
      reason = fmt::format("no data for {}s, connection presumed dead", SILENCE_LIMIT.count());
      break;
    }
    if (next.ending == TimedRead::Ending::Failed) {
      reason = next.error->display();
      break;
    }
    if (next.ending == TimedRead::Ending::Closed) {
      reason = "connection closed";
      break;
    }
    Message& message = *next.message;
    if (std::holds_alternative<msg::Heartbeat>(message)) {
      heartbeat_seen = true;
      continue;
    }
    if (auto* changed = std::get_if<msg::ScreensChanged>(&message)) limit_reported_monitors(name, changed->monitors);
    FileCredit credit;
    if (is_file_message(message)) credit = co_await budget.take();
    SessionEvent received(SessionEvent::Received{name, number, std::move(message), std::move(credit)});
    if (!co_await events.send(std::move(received))) co_return;
  }
  SessionEvent disconnected(SessionEvent::Disconnected{name, number, std::move(reason)});
  co_await events.send(std::move(disconnected));
}

}  // namespace corvane
