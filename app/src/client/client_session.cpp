#include "client/client_session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "client/client_role.hpp"
#include "common/platform_word.hpp"
#include "common/screens_text.hpp"
#include "common/source_loop.hpp"
#include "common/timing.hpp"
#include "corvane/core/layout.hpp"
#include "corvane/core/log.hpp"
#include "corvane/core/log_text.hpp"
#include "corvane/core/stoppable_task.hpp"
#include "corvane/host/identity.hpp"
#include "corvane/net/framed.hpp"
#include "corvane/net/read_deadline.hpp"
#include "corvane/net/tls.hpp"
#include "corvane/net/writer.hpp"
#include "services/files/file_budget.hpp"
#include "services/files/file_lane.hpp"
#include "services/files/file_sender.hpp"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned SOURCE_COUNT = 5;
constexpr std::uint64_t INJECT_WARN_EVERY = 500;

constexpr std::string_view NO_SCREENS_WARNING =
    "Corvane cannot see any screens in this session. This happens when the session is disconnected, for example "
    "while someone is connected with Remote Desktop. The server will not move the cursor here until the screens "
    "are back.";

// Each session's answers to this computer's transfers arrive under a key of its own.
std::string session_peer() {
  static std::atomic<std::uint64_t> sessions{0};
  return fmt::format("server#{}", sessions.fetch_add(1) + 1);
}

// One Wheel amount as it is replayed: at most this many notches (of 120 units) each
// way, so that one message cannot keep the injector busy for long.
std::int32_t clamp_wheel(std::int32_t amount) {
  constexpr std::int32_t most = MAX_WHEEL_NOTCHES_PER_MESSAGE * 120;
  return std::clamp(amount, -most, most);
}

// The running part of one session.
class Session {
 public:
  Session(ClientSessionContext& ctx, OutgoingQueues queues, std::vector<Monitor> reported, std::string peer,
          std::weak_ptr<TlsConnection> conn, std::string server_name)
      : ctx_(ctx),
        queues_(std::move(queues)),
        reported_(std::move(reported)),
        peer_(std::move(peer)),
        conn_(std::move(conn)),
        server_name_(std::move(server_name)) {}

  // Handles one frame; an outcome when the session ends with it.
  std::optional<Result<void>> on_frame(ReadOutcome next) {
    if (!next) return std::unexpected(to_error(next.error()));
    if (!*next) return Result<void>{};
    last_frame_ = Clock::now();
    Message& message = **next;
    return std::visit([&](auto& m) { return on_message(m); }, message);
  }

  std::optional<Result<void>> heartbeat_tick() {
    push_input(queues_.control, msg::Heartbeat{});
    if (heartbeat_seen_ && Clock::now() - last_frame_ > SILENCE_LIMIT)
      return std::unexpected(silence_error(SILENCE_LIMIT.count()));
    return std::nullopt;
  }

  void screen_tick() {
    auto listed = ctx_.monitors.list_monitors();
    if (!listed || *listed == reported_) return;
    log_->info("this computer's screens changed: {}", describe_screens(*listed));
    if (listed->empty()) log_->warn(NO_SCREENS_WARNING);
    reported_ = std::move(*listed);
    push_input(queues_.control, msg::ScreensChanged{reported_});
  }

  void local_clipboard_change(ClipChange change) {
    push_clipboard(queues_.control, msg::ClipboardUpdate{change.seq, std::move(change.content)});
  }

  void control_request(ControlRequest request, asio::any_io_executor ex) {
    std::string label = request.to && !request.to->empty() ? *request.to : std::string("server");
    SendJob job{std::move(request.path), std::move(request.caller), std::move(request.to),
                queues_.files,           ctx_.services.outgoing,    peer_,
                std::move(label),        std::move(request.reply)};
    job.stall_limit = ctx_.services.limits.send_stall;
    job.answer_limit = ctx_.services.limits.answer;
    // A file without a destination is the server's to keep: the server is the
    // connection's own peer. One for another machine passes a relay.
    if (!job.to || job.to->empty()) job.direct = conn_;
    spawn_stoppable(asio::make_strand(ex), send_request_task(std::move(job)), ctx_.stop);
  }

  // A frame that does not reach on_frame (a file message) still counts against silence.
  void note_frame() { last_frame_ = Clock::now(); }

  const OutgoingQueues& queues() const { return queues_; }
  const std::string& peer() const { return peer_; }

  // The session has ended with `outcome`: this computer's transfers over it learn why
  // before its queues close.
  void ended(const Result<void>& outcome) {
    const std::string why = outcome ? std::string("the server ended the session") : outcome.error().message();
    ctx_.services.outgoing->peer_gone(peer_, fmt::format("lost the connection to '{}': {}", server_name_, why));
  }

 private:
  void injected(const PlatformResult<void>& result) {
    if (result) {
      if (failed_injections_ > 0) {
        log_->info("input works again after {} failed event(s)", failed_injections_);
        failed_injections_ = 0;
      }
      return;
    }
    ++failed_injections_;
    if (failed_injections_ == 1 || failed_injections_ % INJECT_WARN_EVERY == 0)
      log_->warn(
          "cannot replay input on this computer ({} failed so far): {}. If someone is connected with Remote "
          "Desktop, or the screen is off, this is expected.",
          failed_injections_, result.error().display());
    else
      log_->debug("inject: {}", result.error().display());
  }

  template <typename M>
  std::optional<Result<void>> on_message(M& m) {
    InputInjector& inject = ctx_.injector;
    if constexpr (std::is_same_v<M, msg::Heartbeat>) {
      heartbeat_seen_ = true;
    } else if constexpr (std::is_same_v<M, msg::Enter>) {
      log_->info("keyboard and mouse are here now (entered at {},{})", m.x, m.y);
      const Point at = clamp_to_monitors(reported_, m.x, m.y);
      injected(inject.move_absolute(at.x, at.y));
    } else if constexpr (std::is_same_v<M, msg::Leave>) {
      log_->info("keyboard and mouse went back to the server");
      injected(inject.release_all());
    } else if constexpr (std::is_same_v<M, msg::Lock>) {
      log_->info("focus {}", m.locked ? "locked here" : "unlocked");
    } else if constexpr (std::is_same_v<M, msg::MouseMove>) {
      const Point at = clamp_to_monitors(reported_, m.x, m.y);
      injected(inject.move_absolute(at.x, at.y));
    } else if constexpr (std::is_same_v<M, msg::MouseButton>) {
      injected(inject.button(m.button, m.pressed));
    } else if constexpr (std::is_same_v<M, msg::Wheel>) {
      injected(inject.wheel(clamp_wheel(m.dx), clamp_wheel(m.dy)));
    } else if constexpr (std::is_same_v<M, msg::Key>) {
      injected(inject.key(m.code, m.pressed));
    } else if constexpr (std::is_same_v<M, msg::ClipboardUpdate>) {
      if (ctx_.services.clipboard_tx) ctx_.services.clipboard_tx->put(ClipChange{m.seq, std::move(m.content)});
    } else if constexpr (std::is_same_v<M, msg::Bye>) {
      log_->info("server closed session: {}", loggable_quoted(m.reason));
      return Result<void>{};
    }
    // MouseDelta, Hello, Welcome and ScreensChanged are ignored; file messages go
    // to the file lane before they reach the session.
    return std::nullopt;
  }

  ClientSessionContext& ctx_;
  OutgoingQueues queues_;
  std::vector<Monitor> reported_;
  std::string peer_;
  std::weak_ptr<TlsConnection> conn_;
  std::string server_name_;
  bool heartbeat_seen_ = false;
  Clock::time_point last_frame_ = Clock::now();
  std::uint64_t failed_injections_ = 0;
  std::shared_ptr<spdlog::logger> log_ = logger_for("corvane::client");
};

// The five sources of a running session until it ends: 0 a frame, 1 a local
// clipboard change, 2 a send request, 3 the heartbeat tick, 4 the screen tick.
// When none has anything the loop waits for the next frame itself, so a frame
// reaches the session without a hand-over; that wait ends early when one of the
// other sources may have something: a service channel notified the waker, or a
// tick fell due. File messages go to the session's file lane, which receives
// them on a task of its own; the loop waits only while the lane is a whole budget
// behind.
asio::awaitable<Result<void>> serve_session(ClientSessionContext& ctx, Session& session, FramedReader& reader) {
  const auto ex = co_await asio::this_coro::executor;
  SourceLoop loop(SOURCE_COUNT, ctx.waker, ex);
  PeriodicTick heartbeat{HEARTBEAT_PERIOD};
  PeriodicTick screens{SCREEN_POLL_PERIOD};
  ReadDeadline deadline(reader, ctx.waker);

  FileLane files(ex, LaneSetup{session.peer(), session.queues().files, ctx.services.new_transfer_context(),
                               ctx.services.outgoing, ctx.services.limits.queue_wait,
                               ctx.services.limits.incoming_idle});
  FileBudget budget(ex);
  // The session's outcome of one frame, a file message handed to the lane first.
  auto deliver = [&](ReadOutcome frame) -> asio::awaitable<std::optional<Result<void>>> {
    if (!frame || !*frame || !is_file_message(**frame)) co_return session.on_frame(std::move(frame));
    session.note_frame();
    FileCredit credit = co_await budget.take();
    files.push(LaneItem{std::move(**frame), std::nullopt, std::move(credit)});
    co_return std::nullopt;
  };

  std::optional<Result<void>> ended;
  std::optional<ReadOutcome> arrived;
  // True when `source` had something.
  auto serve = [&](unsigned source) {
    switch (source) {
      case 0: {
        arrived = reader.buffered_frame();
        return arrived.has_value();
      }
      case 1: {
        std::optional<ClipChange> change;
        if (ctx.services.clip_rx.try_recv(change) != RecvStatus::Item) return false;
        session.local_clipboard_change(std::move(*change));
        return true;
      }
      case 2: {
        std::optional<ControlRequest> request;
        if (ctx.services.control_rx.try_recv(request) != RecvStatus::Item) return false;
        session.control_request(std::move(*request), ex);
        return true;
      }
      case 3:
        if (!heartbeat.take(LoopClock::now())) return false;
        ended = session.heartbeat_tick();
        return true;
      default:
        if (!screens.take(LoopClock::now())) return false;
        session.screen_tick();
        return true;
    }
  };
  while (!ended) {
    bool handled = false;
    for (unsigned source : loop.pass()) {
      if ((handled = serve(source))) break;
    }
    if (arrived) {
      ReadOutcome frame = std::move(*arrived);
      arrived.reset();
      ended = co_await deliver(std::move(frame));
      continue;
    }
    if (handled) continue;
    TimedRead next = co_await deadline.read(std::min(heartbeat.next(), screens.next()));
    if (next.ending == TimedRead::Ending::Expired || next.ending == TimedRead::Ending::Woken) continue;
    ended = co_await deliver(std::move(next).outcome());
  }
  session.ended(*ended);
  co_return std::move(*ended);
}

}  // namespace

Error silence_error(long seconds) {
  return Error(fmt::format("no data from the server for {}s, connection presumed dead", seconds));
}

asio::awaitable<Result<void>> client_session(ClientSessionContext ctx) {
  auto log = logger_for("corvane::client");
  auto ex = co_await asio::this_coro::executor;

  // Values handed to co_await are named: GCC 12 mishandles temporaries there.
  const std::string address = with_default_port(ctx.config.client->server);
  std::optional<std::string> pin = ctx.server_fingerprint;
  auto connected = co_await tls_connect(ex, address, ctx.identity, std::move(pin));
  if (!connected) {
    // Tls: this computer's own certificate or key was refused before any connection.
    if (connected.error().kind() == NetError::Kind::Tls)
      co_return std::unexpected(damaged_identity_error(connected.error()));
    co_return std::unexpected(to_error(connected.error()));
  }
  // The stream closes whichever way the session ends; its reader and writer end with it.
  CloseOnExit closer(connected->stream);

  auto listed = ctx.monitors.list_monitors();
  if (!listed) co_return std::unexpected(Error(listed.error().display()));
  log->info("this computer's screens: {}", describe_screens(*listed));
  if (listed->empty()) log->warn(NO_SCREENS_WARNING);

  auto [read_half, write_half] = split(connected->stream);
  FramedReader reader(std::move(read_half));
  const Message hello = msg::Hello{PROTOCOL_VERSION, ctx.config.name, std::string(platform_word()), *listed};
  if (auto written = co_await write_frame(write_half, hello); !written)
    co_return std::unexpected(to_error(written.error()));

  TimedRead answer = co_await read_frame_within(reader, SILENCE_LIMIT);
  const Message* first = answer.message ? &*answer.message : nullptr;
  std::string server_name;
  if (const auto* welcome = first ? std::get_if<msg::Welcome>(first) : nullptr) {
    log->info("connected to server '{}'", loggable_quoted(welcome->name));
    server_name = loggable(welcome->name);
  } else if (const auto* bye = first ? std::get_if<msg::Bye>(first) : nullptr) {
    co_return std::unexpected(Error(fmt::format("server refused: {}", loggable(bye->reason))));
  } else {
    co_return std::unexpected(Error("no Welcome from server (is this client in the server's trusted_clients?)"));
  }

  // The session loop runs on the connection's strand, where frames are read inline.
  Session session(ctx, spawn_writer(std::move(write_half)), std::move(*listed), session_peer(), connected->stream,
                  std::move(server_name));
  const auto strand = connected->stream->strand();
  co_return co_await asio::co_spawn(strand, serve_session(ctx, session, reader), asio::use_awaitable);
}

}  // namespace corvane
