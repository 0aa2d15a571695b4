/*
 * Takes the client from its configuration to its stop. Without a pinned server fingerprint,
 * run_client has run_unpaired connect once to learn and report it. With one, run_paired starts the
 * services a single time and then awaits paired_loop, which opens a new session whenever the last
 * has ended. The loop borrows config, identity, pin, platform and services by reference from
 * run_paired's coroutine frame, so that frame must outlive it; awaiting the loop ensures this.
 */
#include "client/client_role.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "client/client_session.hpp"
#include "common/roles.hpp"
#include "corvane/core/log.hpp"
#include "corvane/core/stoppable_task.hpp"
#include "corvane/host/identity.hpp"
#include "corvane/net/tls.hpp"
#include "services/role_services.hpp"

namespace corvane {
namespace {

// One or more decimal digits, optionally after one '+', with a value of at most 65535.
bool is_port(std::string_view text) {
  // At most one '+' is dropped, so "+80" passes while "+" and "++80" do not.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Checking after each digit also keeps value from overflowing on long input, since it never
    // exceeds 65535 * 10 + 9.
    if (value > 65535) return false;
  }
  return true;
}

void print(const std::string& text) {
  // Written by length, so the text is not read as a format string; the flush brings it out at once
  // even when stdout is a pipe.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Cancelling the awaiting coroutine makes the wait throw std::system_error, which paired_loop
// takes as the stop.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

std::string with_default_port(std::string_view address) {
  // The last colon decides. "pc:5000" is kept, "pc" becomes "pc:24850", and "[::1]" becomes
  // "[::1]:24850" because a bracketed address has a port only after "]:". A colon right after
  // another colon belongs to an IPv6 address and starts no port.
  const auto colon = address.rfind(':');
  bool has_port = false;
  if (colon != std::string_view::npos) {
    has_port =
        address.find("]:") != std::string_view::npos ||
        (!address.starts_with('[') && !(colon > 0 && address[colon - 1] == ':') && is_port(address.substr(colon + 1)));
  }
  if (has_port) return std::string(address);
  return std::string(address) + std::string(DEFAULT_PORT_SUFFIX);
}

std::string format_delay(std::chrono::steady_clock::duration delay) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(delay).count();
  // Whole seconds go first, zero included ("0s"). The branch below therefore always has a nonzero
  // fractional part.
  if (ns % 1'000'000'000 == 0) return fmt::format("{}s", ns / 1'000'000'000);
  if (ns >= 1'000'000'000) {
    // 1500 ms prints as "1.500000000" and is trimmed to "1.5"; the nonzero fraction stops the
    // trimming before the decimal point.
    std::string text = fmt::format("{:.9f}", static_cast<double>(ns) / 1e9);
    while (text.back() == '0') text.pop_back();
    return text + "s";
  }
  if (ns % 1'000'000 == 0) return fmt::format("{}ms", ns / 1'000'000);
  return fmt::format("{}ns", ns);
}

asio::awaitable<Result<void>> run_unpaired(Config config, Identity identity) {
  auto log = logger_for("corvane::client");
  auto ex = co_await asio::this_coro::executor;
  const std::string address = with_default_port(config.client->server);
  // An empty pin lets the connect go ahead without an expected fingerprint; the one the server
  // presents is read from the result.
  std::optional<std::string> no_pin;
  auto connected = co_await tls_connect(ex, address, identity, std::move(no_pin));
  if (!connected) {
    // This kind means that this computer's own certificate or key was refused, so the error names
    // the identity and not the network.
    if (connected.error().kind() == NetError::Kind::Tls)
      co_return std::unexpected(damaged_identity_error(connected.error()));
    co_return std::unexpected(to_error(connected.error()));
  }
  // Only the fingerprint is needed from this connection, so it is closed before any frame is
  // exchanged.
  connected->stream->close();
  const std::string& server_fp = connected->fingerprint;
  const std::string own_fp = identity.fingerprint();
  log->warn("not paired yet. Server fingerprint: {}. This client: {}", server_fp, own_fp);
  log->warn("set client.server_fingerprint in the config once it matches the server's fingerprint");
  print(
      fmt::format("Server fingerprint:  {}\n"
                  "This client:         {}\n"
                  "If the server fingerprint matches `corvane fingerprint` on the server,\n"
                  "set client.server_fingerprint = \"{}\" in this config and add this\n"
                  "client's fingerprint to the server's [[server.trusted_clients]].\n",
                  server_fp, own_fp, server_fp));
  co_return Result<void>{};
}

namespace {

// One session after another, on the client loop's strand, until the stop.
asio::awaitable<Result<void>> paired_loop(const Config& config, const Identity& identity, const std::string& pin,
                                          ClientPlatform& platform, RoleServices& services,
                                          std::shared_ptr<Waker> waker, std::stop_token stop) {
  auto log = logger_for("corvane::client");
  // Nothing injected stays held: neither what an earlier run of this program left
  // (the injector lets that go as it reaches the system), nor what a session leaves.
  (void)platform.injector->release_all();
  // Consecutive failures wait 1, 2, 4, 8, 16 and then 30 seconds, as each pass doubles the delay
  // up to the maximum.
  std::chrono::steady_clock::duration delay = RECONNECT_DELAY_START;
  while (!stop.stop_requested()) {
    // Built anew for each session because client_session consumes it; the references inside still
    // point to the same long-lived objects.
    ClientSessionContext ctx{config, identity, pin, *platform.injector, *platform.monitors, services, waker, stop};
    Result<void> ended;
    try {
      ended = co_await client_session(std::move(ctx));
    } catch (const std::system_error& e) {
      // Cancelled by the stop.
      ended = std::unexpected(Error(e.what()));
    }
    (void)platform.injector->release_all();
    // Checked before the result is looked at, so that a session cancelled by the stop is neither
    // logged as a connection error nor followed by a pause.
    if (stop.stop_requested()) break;
    try {
      if (!ended) {
        log->warn("connection error: {}; retrying in {}", ended.error().chain(), format_delay(delay));
        co_await sleep_for(delay);
      } else {
        log->info("disconnected; reconnecting");
        // The doubling at the end of the pass applies here too, so a failure right after a clean
        // end waits 2 seconds.
        delay = RECONNECT_DELAY_START;
        co_await sleep_for(RECONNECT_DELAY_START);
      }
    } catch (const std::system_error&) {
      break;  // the wait was cancelled by the stop
    }
    // The type is spelled out because the two arguments are durations of different types, which
    // std::min cannot deduce.
    delay = std::min<std::chrono::steady_clock::duration>(2 * delay, RECONNECT_DELAY_MAX);
  }
  co_return Result<void>{};
}

}  // namespace

asio::awaitable<Result<void>> run_paired(Config config, Identity identity, ClientPlatform platform,
                                         std::stop_token stop) {
  auto ex = co_await asio::this_coro::executor;
  // The fingerprint must be set on entry; run_client checks this before it comes here.
  const std::string pin = *config.client->server_fingerprint;

  // The services' channels outlive every session; they wake the session that runs.
  auto waker = std::make_shared<Waker>(ex);
  auto started = start_role_services(ex, waker, config, std::move(platform.services), "corvane::client", stop);
  if (!started) co_return std::unexpected(started.error());
  RoleServices services = std::move(*started);

  // The loop runs on a strand of its own, where the stop cancels whatever it waits
  // on: the session (its connect, its reads) or the pause between sessions.
  const TaskStrand strand = asio::make_strand(ex);
  // Must live until the loop has ended, since the loop is bound to its slot.
  StopCancellation cancel(strand, stop);
  co_await asio::post(strand, asio::use_awaitable);
  // A stop that is already requested here ends the role with success before any session starts.
  if (stop.stop_requested()) co_return Result<void>{};
  co_return co_await asio::co_spawn(strand, paired_loop(config, identity, pin, platform, services, waker, stop),
                                    asio::bind_cancellation_slot(cancel.slot(), asio::use_awaitable));
}

asio::awaitable<Result<void>> run_client(Config config, Identity identity, std::stop_token stop) {
  // Platform objects are created only after this branch, so an unpaired client never touches the
  // injector, monitors or clipboard.
  if (!config.client->server_fingerprint) co_return co_await run_unpaired(std::move(config), std::move(identity));
  ClientPlatform platform{make_input_injector(), make_monitor_source(), default_service_platform()};
  co_return co_await run_paired(std::move(config), std::move(identity), std::move(platform), std::move(stop));
}

}  // namespace corvane
