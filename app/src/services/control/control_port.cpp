#include "services/control/control_port.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <asio/buffer.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "corvane/core/stoppable_task.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/proto/utf8.hpp"
#include "services/control/caller.hpp"
#include "services/control/control_line.hpp"
#include "services/control/request_path.hpp"

namespace corvane {
namespace {

constexpr std::size_t CONTROL_READ_BUFFER = 8192;
constexpr std::uint16_t CONTROL_PORT = 24851;
// A caller writes its line at once; one that does not is let go.
constexpr auto REQUEST_READ_LIMIT = std::chrono::seconds(10);
// After an accept error (no descriptors left, say) the loop pauses this long.
constexpr auto ACCEPT_ERROR_PAUSE = std::chrono::milliseconds(100);
// After the reply: how long and how much of the caller's leftover input is read.
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
constexpr std::size_t DRAIN_LIMIT = 1 << 20;
// Refused callers whose leftover input is read at once; past that, a refused
// connection is closed right after its reply, so that another user's connections
// never hold more than these descriptors.
constexpr std::size_t REFUSALS_DRAINING = 16;
#ifdef _WIN32
// Wine's table names a socket's program only once that program has used the socket,
// so there the caller is identified once its line has arrived (a caller that has
// closed by then is refused all the same: its connection is no longer established).
constexpr bool IDENTIFY_AT_ACCEPT = false;
#else
constexpr bool IDENTIFY_AT_ACCEPT = true;
#endif

enum class LineRead { Line, TooLong, Unreadable };

// Reads into `line` the bytes up to and including the first line feed, or up to the
// end of the stream.
asio::awaitable<LineRead> read_line(asio::ip::tcp::socket& socket, std::string& line) {
  std::array<char, CONTROL_READ_BUFFER> buf{};
  for (;;) {
    asio::error_code ec;
    const std::size_t got =
        co_await socket.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof) break;
    if (ec) co_return LineRead::Unreadable;
    line.append(buf.data(), got);
    const auto lf = line.find('\n');
    if (lf != std::string::npos) {
      if (lf > CONTROL_LINE_LIMIT) co_return LineRead::TooLong;
      line.resize(lf + 1);
      break;
    }
    if (line.size() > CONTROL_LINE_LIMIT) co_return LineRead::TooLong;
  }
  co_return is_request_text(line) ? LineRead::Line : LineRead::Unreadable;
}

asio::awaitable<LineRead> read_line_within(asio::ip::tcp::socket& socket, std::string& line) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(socket.get_executor(), REQUEST_READ_LIMIT);
  auto first = co_await (read_line(socket, line) || timer.async_wait(asio::use_awaitable));
  co_return first.index() == 0 ? std::get<0>(first) : LineRead::Unreadable;
}

// The role's answer to the request of `socket`, or nothing when the connection gets
// no reply.
asio::awaitable<std::optional<ControlReply>> answer(asio::ip::tcp::socket& socket, std::optional<Caller> caller,
                                                    Sender<ControlRequest>& requests) {
  std::string line;
  const LineRead read = co_await read_line_within(socket, line);
  if (read == LineRead::Unreadable) co_return std::nullopt;
  if (!caller) {
    auto who = identify_caller(socket);
    if (!who) co_return std::unexpected(std::move(who.error()));
    caller = std::move(*who);
  }
  if (read == LineRead::TooLong) co_return std::unexpected(std::string(LINE_TOO_LONG));
  auto parsed = parse_control_line(line);
  if (!parsed || (parsed->to && !utf8::is_valid(*parsed->to))) co_return std::unexpected(std::string(BAD_REQUEST));
  if (parsed->path.find('\0') != std::string::npos) co_return std::unexpected(std::string(PATH_WITH_NUL));

  auto ex = co_await asio::this_coro::executor;
  auto reply = make_channel<ControlReply>(1, ex);
  ControlRequest request{std::move(parsed->to), path_from_request_text(parsed->path), std::move(*caller),
                         std::move(reply.tx)};
  // A closed channel drops the request, and its reply sender with it.
  (void)co_await requests.send(std::move(request));
  requests.reset();
  auto outcome = co_await reply.rx.recv();
  if (!outcome) co_return std::unexpected(std::string(SHUTTING_DOWN));
  co_return std::move(*outcome);
}

// Reads and drops what the caller still sends (the rest of an over-long line) until
// it closes, within a bound, so that closing does not reset the connection before
// the caller has read the reply.
asio::awaitable<void> drain(asio::ip::tcp::socket& socket) {
  using namespace asio::experimental::awaitable_operators;
  auto discard = [&]() -> asio::awaitable<void> {
    std::array<char, CONTROL_READ_BUFFER> buf{};
    for (std::size_t total = 0; total < DRAIN_LIMIT;) {
      asio::error_code ec;
      total += co_await socket.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
    }
  };
  asio::steady_timer timer(socket.get_executor(), DRAIN_TIME);
  co_await (discard() || timer.async_wait(asio::use_awaitable));
}

// Writes `reply`, ends this side and reads what the caller still sends before closing.
asio::awaitable<void> reply_and_close(asio::ip::tcp::socket& socket, const ControlReply& reply) {
  asio::error_code ignored;
  const std::string line = control_reply_line(reply);
  co_await asio::async_write(socket, asio::buffer(line), asio::redirect_error(asio::use_awaitable, ignored));
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  co_await drain(socket);
  socket.close(ignored);
}

// `caller`: nothing when the caller is to be identified once its line is here.
asio::awaitable<void> serve_connection(asio::ip::tcp::socket socket, std::optional<Caller> caller,
                                       Sender<ControlRequest> requests) {
  auto reply = co_await answer(socket, std::move(caller), requests);
  if (reply) {
    co_await reply_and_close(socket, *reply);
  } else {
    asio::error_code ignored;
    socket.close(ignored);
  }
}

// The refusals still reading their caller's leftover input.
struct Refusals {
  std::atomic<std::size_t> draining{0};
};

asio::awaitable<void> refuse(asio::ip::tcp::socket socket, std::string why, std::shared_ptr<Refusals> refusals) {
  co_await reply_and_close(socket, std::unexpected(std::move(why)));
  refusals->draining.fetch_sub(1);
}

asio::awaitable<void> accept_loop(asio::ip::tcp::acceptor acceptor, Sender<ControlRequest> requests,
                                  std::stop_token stop) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer pause(ex);
  auto refusals = std::make_shared<Refusals>();
  // Each connection is served on a strand of its own, and ends with the stop too.
  const auto spawn = [&](asio::awaitable<void> task) { spawn_stoppable(asio::make_strand(ex), std::move(task), stop); };
  while (!co_await stop_requested_here()) {
    asio::error_code ec;
    asio::ip::tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (ec) {
      pause.expires_after(ACCEPT_ERROR_PAUSE);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    if (!IDENTIFY_AT_ACCEPT) {
      spawn(serve_connection(std::move(socket), std::nullopt, requests));
      continue;
    }
    // Known while the caller's socket is there: looked up before anything is read.
    // Another user's connection is answered at once and never waits for its line.
    auto caller = identify_caller(socket);
    if (caller) {
      spawn(serve_connection(std::move(socket), std::move(*caller), requests));
    } else if (refusals->draining.fetch_add(1) < REFUSALS_DRAINING) {
      spawn(refuse(std::move(socket), std::move(caller.error()), refusals));
    } else {
      refusals->draining.fetch_sub(1);
      const std::string line = control_reply_line(std::unexpected(std::move(caller.error())));
      socket.non_blocking(true, ec);
      socket.write_some(asio::buffer(line), ec);
      socket.close(ec);
    }
  }
}

}  // namespace

asio::ip::tcp::endpoint control_endpoint() { return {asio::ip::address_v4::loopback(), CONTROL_PORT}; }

Result<void> start_control_port(asio::any_io_executor ex, asio::ip::tcp::endpoint endpoint,
                                Sender<ControlRequest> requests, std::stop_token stop) {
  asio::ip::tcp::acceptor acceptor(ex);
  asio::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
#ifdef _WIN32
  // No other program may bind the port beside us.
  if (!ec) {
    const BOOL exclusive = TRUE;
    if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0)
      ec = asio::error_code(::WSAGetLastError(), asio::system_category());
  }
#else
  // Bind again at once after a restart, while the last connections linger.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(os_error(ec));
  spawn_stoppable(asio::make_strand(ex), accept_loop(std::move(acceptor), std::move(requests), stop), stop);
  return {};
}

}  // namespace corvane
