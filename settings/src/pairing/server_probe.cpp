/*
 * Reads a server's certificate fingerprint by racing one TLS connection against a timer. The
 * worker loads the identity, then runs the probe on a private io_context in its own thread. The
 * probe puts both racers on one strand, where they share a `Race` without locks. The completion
 * handler stops the io_context, which lets the worker go on and store the outcome in the slot.
 */
#include "pairing/server_probe.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "corvane/core/path_text.hpp"
#include "corvane/net/tls.hpp"

namespace corvane::settings {

namespace {

// What the connection attempt and the deadline share; touched on one strand only.
struct Race {
  explicit Race(const asio::strand<asio::any_io_executor>& strand) : deadline(strand) {}
  asio::steady_timer deadline;
  asio::cancellation_signal stop_attempt;
  // Empty while the race is open; once either side has set it, the attempt no longer writes it.
  std::optional<ProbeResult> attempt_result;
};

// The connection attempt: its outcome goes into the race, and the deadline's wait
// ends early. The connection itself is dropped (closed) here.
asio::awaitable<void> attempt(std::shared_ptr<Race> race, asio::any_io_executor executor, std::string address,
                              Identity identity) {
  auto connected = co_await tls_connect(executor, address, identity, std::nullopt);
  // The deadline has already decided the race, so a late outcome is dropped.
  if (race->attempt_result) co_return;
  if (connected) {
    connected->stream->close();
    race->attempt_result = std::move(connected->fingerprint);
  } else
    race->attempt_result = std::unexpected(connected.error().display());
  // Wakes race_deadline, which waits on this timer; without it a quick answer would be held back
  // until the deadline.
  race->deadline.cancel();
}

asio::awaitable<ProbeResult> race_deadline(asio::strand<asio::any_io_executor> strand, std::string address,
                                           Identity identity, std::chrono::steady_clock::time_point deadline) {
  // Shared ownership, because after a timeout the attempt can outlive this coroutine and still
  // reads the race.
  auto race = std::make_shared<Race>(strand);
  race->deadline.expires_at(deadline);
  asio::co_spawn(strand, attempt(race, strand, std::move(address), std::move(identity)),
                 asio::bind_cancellation_slot(race->stop_attempt.slot(), asio::detached));
  // as_tuple returns the wait's error as a value; otherwise the cancel from a finished attempt
  // would throw here.
  co_await race->deadline.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  // The attempt is looked at first: it wins whenever it has finished.
  if (race->attempt_result) co_return std::move(*race->attempt_result);
  // Filled before the signal goes out, so the attempt finds the race decided whenever it resumes.
  race->attempt_result = std::unexpected(std::string(PROBE_TIMED_OUT));
  race->stop_attempt.emit(asio::cancellation_type::terminal);
  co_return std::unexpected(std::string(PROBE_TIMED_OUT));
}

// Rethrows to reach the exception behind the pointer, so `failure` must not be null.
std::string exception_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

std::string identity_failure_text(const std::filesystem::path& identity_dir, std::string_view cause) {
  return std::string(IDENTITY_FAILURE) + " " + display_path(identity_dir) + ": " + std::string(cause);
}

// For example, "desk" becomes "desk:24850", while "desk:9000" and "::1" stay as they are.
std::string probe_address(std::string_view address) {
  if (address.find(':') != std::string_view::npos) return std::string(address);
  return std::string(address) + ":" + std::to_string(PROBE_DEFAULT_PORT);
}

asio::awaitable<ProbeResult> probe_server_fingerprint(asio::any_io_executor executor, std::string address,
                                                      Identity identity, std::chrono::steady_clock::duration deadline) {
  // Fixed as a point in time before anything is spawned, so the whole attempt counts against it.
  const auto until = std::chrono::steady_clock::now() + deadline;
  // Keeps the two racers from running at once even when `executor` is served by several threads.
  auto strand = asio::make_strand(executor);
  co_return co_await asio::co_spawn(strand, race_deadline(strand, std::move(address), std::move(identity), until),
                                    asio::use_awaitable);
}

void server_probe_worker(ProbeRequest request, SharedJobSlot<ProbeResult> slot) {
  auto identity = load_or_create_identity(request.identity_dir, request.machine_name);
  if (!identity)
    return slot->store(std::unexpected(identity_failure_text(request.identity_dir, identity.error().chain())));

  // Stays empty when run() returns without the completion handler having been called.
  std::optional<ProbeResult> result;
  // Lives outside the try block, so leaving that block does not destroy it before the store at the
  // end.
  std::unique_ptr<asio::io_context> runtime;
  try {
    runtime = std::make_unique<asio::io_context>(1);
    asio::co_spawn(
        *runtime,
        probe_server_fingerprint(runtime->get_executor(), probe_address(request.address), std::move(*identity)),
        [&](std::exception_ptr failure, ProbeResult outcome) {
          // On a failure `outcome` carries no answer and is ignored. The captured locals are still
          // alive, since the handler is called from within run() below.
          result = failure ? std::unexpected(exception_text(failure)) : std::move(outcome);
          // A timed-out handshake is still waiting: the runtime stops here.
          runtime->stop();
        });
    runtime->run();
  } catch (const std::exception& e) {
    result = std::unexpected(std::string(e.what()));
  }
  // The result goes out before the runtime ends, since ending it may wait for a
  // name lookup that is still running in the background.
  slot->store(result ? std::move(*result) : std::unexpected(std::string("the probe ended without a result")));
}

}  // namespace corvane::settings
