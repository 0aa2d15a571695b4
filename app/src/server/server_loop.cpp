#include "server/server_loop.hpp"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/defer.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "common/roles.hpp"
#include "common/screens_text.hpp"
#include "common/source_loop.hpp"
#include "common/timing.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/core/log.hpp"
#include "corvane/core/stoppable_task.hpp"
#include "corvane/host/data_names.hpp"
#include "corvane/host/identity.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"
#include "corvane/net/tls.hpp"
#include "corvane/net/writer.hpp"
#include "server/accept.hpp"
#include "server/input_pump.hpp"
#include "server/server_actions.hpp"
#include "server/server_relay.hpp"
#include "server/server_state.hpp"
#include "server/status_file.hpp"
#include "services/files/transfer_limits.hpp"

namespace corvane {
namespace {

constexpr unsigned BRANCH_COUNT = 6;

std::shared_ptr<spdlog::logger> server_log() { return logger_for("corvane::server"); }

// Binds `listen` ("host:port", "[v6]:port"), trying each resolved address in turn.
Result<asio::ip::tcp::acceptor> bind_listener(asio::any_io_executor ex, const std::string& listen) {
  auto fail = [&](const std::error_code& ec) {
    return std::unexpected(to_error(NetError::io(ec)).context(fmt::format("binding {}", listen)));
  };
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos)
    return std::unexpected(Error(fmt::format("binding {}", listen), {"invalid socket address"}));
  std::string host = listen.substr(0, colon);
  const std::string port = listen.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  asio::ip::tcp::resolver resolver(ex);
  asio::error_code ec;
  auto results = resolver.resolve(host, port, asio::ip::tcp::resolver::numeric_service, ec);
  if (ec) return fail(ec);
  asio::error_code last = asio::error::host_not_found;
  for (const auto& entry : results) {
    asio::ip::tcp::acceptor acceptor(ex);
    asio::error_code step;
    acceptor.open(entry.endpoint().protocol(), step);
#ifndef _WIN32
    if (!step) acceptor.set_option(asio::socket_base::reuse_address(true), step);
#endif
    if (!step) acceptor.bind(entry.endpoint(), step);
    if (!step) acceptor.listen(asio::socket_base::max_listen_connections, step);
    if (!step) return acceptor;
    last = step;
  }
  return fail(last);
}

void apply(ServerState& st, RouterActions actions) {
  auto refused = apply_router_actions(st.self_name, std::move(actions), st.clients, *st.capture);
  if (!refused) {
    if (!st.router.is_home()) st.refused_crossing.reset();
    return;
  }
  st.router.cancel_crossing();
  // Once per reason, not once per push: every push tries again.
  if (st.refused_crossing == refused->why.text) return;
  st.refused_crossing = refused->why.text;
  server_log()->warn(
      "the keyboard and mouse stay on this computer instead of moving to '{}': {}, so input would reach that "
      "program as well; close its menu, finish its drag or unlock the screen, then push again",
      refused->to, refused->why.display());
}

void set_status(ServerState& st, const std::string& name, bool connected,
                std::optional<std::vector<Monitor>> monitors) {
  set_machine_status(st.status_map, name, connected, std::move(monitors));
  st.status_file.write(st.status_map);
}

void handle_input(ServerState& st, const InputEvent& event) {
  FocusRouter& router = st.router;
  RouterActions actions = std::visit(
      [&](const auto& e) -> RouterActions {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, input::MoveAbsolute>) {
          if (!router.is_home()) return {};
          return router.local_motion(e.x, e.y, e.dx, e.dy);
        } else if constexpr (std::is_same_v<E, input::MoveRelative>) {
          if (router.is_home()) return {};
          return router.move_by(e.dx, e.dy);
        } else if constexpr (std::is_same_v<E, input::Button>) {
          return router.button_event(e.button, e.pressed);
        } else if constexpr (std::is_same_v<E, input::Wheel>) {
          return router.wheel_event(e.dx, e.dy);
        } else {
          return router.key_event(e.code, e.pressed, e.repeat);
        }
      },
      event);
  apply(st, std::move(actions));
}

void on_connected(ServerState& st, SessionEvent::Connected& e) {
  auto log = server_log();
  log->info("client '{}' connected from {} (connection #{}); screens: {}", e.name, e.addr, e.conn,
            describe_screens(e.monitors));
  if (e.monitors.empty())
    log->warn(
        "client '{}' has no screens it can use (is its session disconnected or in Remote Desktop?); the cursor "
        "will not move onto it",
        e.name);
  if (auto it = st.connections.find(e.name); it != st.connections.end()) {
    // This computer's own transfers over the previous connection end with it.
    st.services.outgoing->peer_gone(connection_peer(e.name, it->second),
                                    fmt::format("'{}' connected again; its earlier connection was dropped", e.name));
    it->second = e.conn;
    log->warn("client '{}' reconnected; dropping its previous connection", e.name);
    // The previous link is still in place, so a Leave goes to the old connection.
    apply(st, st.router.machine_gone(e.name));
  } else {
    st.connections.emplace(e.name, e.conn);
  }
  set_status(st, e.name, true, e.monitors);
  st.router.layout().set_monitors(e.name, std::move(e.monitors));
  st.router.machine_online(e.name);
  // A replaced connection's transfers end with it.
  close_file_lane(st, e.name);
  auto link = st.clients.insert_or_assign(e.name, ClientLink{std::move(e.queue), std::move(e.files), e.stream}).first;
  open_file_lane(st, e.name, e.conn, link->second);
}

void on_received(ServerState& st, SessionEvent::Received& e) {
  auto log = server_log();
  auto it = st.connections.find(e.name);
  if (it == st.connections.end() || it->second != e.conn) {
    log->debug("ignoring a message from old connection #{} of '{}'", e.conn, e.name);
    return;
  }
  if (auto* changed = std::get_if<msg::ScreensChanged>(&e.message)) {
    log->info("client '{}' screens changed: {}", e.name, describe_screens(changed->monitors));
    if (changed->monitors.empty())
      log->warn(
          "client '{}' lost its screens (session disconnected, locked by Remote Desktop, or display off); focus "
          "returns here",
          e.name);
    set_status(st, e.name, true, changed->monitors);
    apply(st, st.router.set_machine_monitors(e.name, std::move(changed->monitors)));
    return;
  }
  if (std::holds_alternative<msg::ClipboardUpdate>(e.message) || is_file_message(e.message))
    on_client_service_message(st, e.name, std::move(e.message), std::move(e.credit));
  // Every other kind is dropped without effect.
}

// The current connection of `name` (in `connections`) has ended for `reason`.
void client_gone(ServerState& st, const std::string& name, const std::string& reason) {
  server_log()->info("client '{}' disconnected: {}", name, reason);
  auto it = st.connections.find(name);
  // This computer's own transfers to it learn why before its queues close.
  st.services.outgoing->peer_gone(connection_peer(name, it->second),
                                  fmt::format("'{}' disconnected: {}", name, reason));
  st.connections.erase(it);
  close_file_lane(st, name);
  st.clients.erase(name);
  set_status(st, name, false, std::nullopt);
  apply(st, st.router.machine_gone(name));
}

void on_disconnected(ServerState& st, SessionEvent::Disconnected& e) {
  auto it = st.connections.find(e.name);
  if (it == st.connections.end() || it->second != e.conn) {
    server_log()->debug("old connection #{} of '{}' closed ({})", e.conn, e.name, e.reason);
    return;
  }
  client_gone(st, e.name, e.reason);
}

// Drops the clients that have taken nothing sent to them for the limit.
void drop_slow_consumers(ServerState& st) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::string> stuck;
  for (auto& [name, link] : st.clients) {
    const auto conn = link.conn.lock();
    if (link.motion.stalled(link.queue, link.files, conn.get(), now, st.slow_consumer_limit)) stuck.push_back(name);
  }
  const long long seconds = limit_seconds(st.slow_consumer_limit);
  for (const std::string& name : stuck) {
    server_log()->warn("client '{}' has taken nothing sent to it for {} s; dropping its connection", name, seconds);
    if (auto conn = st.clients.at(name).conn.lock()) conn->close();
    client_gone(st, name, fmt::format("it stopped reading (nothing sent to it moved for {} s)", seconds));
  }
}

void handle_session_event(ServerState& st, SessionEvent event) {
  if (auto* c = std::get_if<SessionEvent::Connected>(&event.kind)) {
    on_connected(st, *c);
  } else if (auto* r = std::get_if<SessionEvent::Received>(&event.kind)) {
    on_received(st, *r);
  } else {
    on_disconnected(st, std::get<SessionEvent::Disconnected>(event.kind));
  }
}

std::string quoted_names(const ClientLinks& clients) {
  std::string out = "[";
  for (const auto& [name, link] : clients) {
    if (out.size() > 1) out += ", ";
    out += '"';
    for (char c : name) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

void poll_screens(ServerState& st) {
  if (auto listed = st.monitor_source->list_monitors(); listed && *listed != st.own_monitors) {
    server_log()->info("this computer's screens changed: {}", describe_screens(*listed));
    st.own_monitors = std::move(*listed);
    set_status(st, st.self_name, true, st.own_monitors);
    // Without monitors the layout keeps the last known ones.
    if (!st.own_monitors.empty()) st.router.layout().set_monitors(st.self_name, st.own_monitors);
  }
  auto log = server_log();
  if (log->should_log(spdlog::level::trace)) {
    const Point at = st.router.cursor();
    log->trace("state: focus on '{}' at ({},{}), locked={}, clients={}", st.router.active(), at.x, at.y,
               st.router.locked() ? "true" : "false", quoted_names(st.clients));
  }
}

void send_heartbeats(ServerState& st) {
  // A full queue has frames enough waiting to show the client that this side lives
  // (input waits for room in it, see input_room.hpp).
  for (auto& [name, link] : st.clients) {
    if (link.queue.queued() < CONTROL_QUEUE_CAPACITY) push_input(link.queue, msg::Heartbeat{});
  }
  drop_slow_consumers(st);
  expire_routes(st);
}

// The periodic ticks of the loop; the first of each is due at once.
struct ServerTicks {
  PeriodicTick screen_poll{SCREEN_POLL_PERIOD};
  PeriodicTick heartbeat{HEARTBEAT_PERIOD};
};

// Whether the loop takes input now: not while the focused client's queue has no
// room (see input_room.hpp).
bool input_may_flow(ServerState& st) {
  const Sender<Message>* queue = nullptr;
  if (!st.router.is_home()) {
    if (auto it = st.clients.find(st.router.active()); it != st.clients.end()) queue = &it->second.queue;
  }
  return st.input_room.may_take(st.router.active(), queue, LoopClock::now());
}

// Handles branch `branch` when it has something; true when it did.
asio::awaitable<bool> handle_branch(ServerState& st, unsigned branch, ServerTicks& ticks) {
  OneAtATime::Use in(st.owner, "the server's state used outside its loop");
  switch (branch) {
    case 0: {
      if (!input_may_flow(st)) co_return false;
      std::optional<InputEvent> event;
      if (st.input_rx.try_recv(event) != RecvStatus::Item) co_return false;
      handle_input(st, *event);
      co_return true;
    }
    case 1: {
      std::optional<SessionEvent> event;
      if (st.events_rx.try_recv(event) != RecvStatus::Item) co_return false;
      handle_session_event(st, std::move(*event));
      co_return true;
    }
    case 2: {
      std::optional<ClipChange> change;
      if (st.services.clip_rx.try_recv(change) != RecvStatus::Item) co_return false;
      on_local_clipboard_change(st, std::move(*change));
      co_return true;
    }
    case 3: {
      std::optional<ControlRequest> request;
      if (st.services.control_rx.try_recv(request) != RecvStatus::Item) co_return false;
      on_control_request(st, std::move(*request));
      co_return true;
    }
    case 4:
      if (!ticks.screen_poll.take(LoopClock::now())) co_return false;
      poll_screens(st);
      co_return true;
    default:
      if (!ticks.heartbeat.take(LoopClock::now())) co_return false;
      send_heartbeats(st);
      co_return true;
  }
}

// Branches: 0 input event, 1 session event, 2 local clipboard change, 3 control
// request, 4 screen poll tick, 5 heartbeat tick. Returns once `stop` is requested.
asio::awaitable<void> serve_until_stopped(ServerState& st, std::shared_ptr<Waker> waker, std::stop_token stop) {
  const auto ex = co_await asio::this_coro::executor;
  std::stop_callback wake_on_stop(stop, [waker] { waker->notify(); });
  SourceLoop loop(BRANCH_COUNT, std::move(waker), ex);
  ServerTicks ticks;
  while (!stop.stop_requested()) {
    bool handled = false;
    for (unsigned branch : loop.pass()) {
      if ((handled = co_await handle_branch(st, branch, ticks))) break;
    }
    if (!handled) {
      auto deadline = std::min(ticks.screen_poll.next(), ticks.heartbeat.next());
      if (const auto again = st.input_room.recheck(LoopClock::now())) deadline = std::min(deadline, *again);
      co_await loop.wait_until(deadline);
    } else {
      // The connections' writers that this pass woke run on this thread once the
      // loop yields (their control queues wake them that way): yield after every
      // pass, so that a backlog of input taken in one go reaches the sockets as it
      // goes instead of filling the control queues first.
      co_await asio::defer(ex, asio::use_awaitable);
    }
  }
}

// The server's end, whichever way the role ends, in the order of the runtime's map
// (shell/runtime.hpp): the capture first, so that this computer's keyboard and mouse
// are its own again at once, then the input pump, then the clients' links (each
// writer drains its queue and closes its connection), then the rest of the state.
class ServerEnd {
 public:
  explicit ServerEnd(ServerState& st) : st_(st) {}
  ~ServerEnd() {
    OneAtATime::Use in(st_.owner, "the server's state used outside its loop");
    if (st_.capture) st_.capture->set_captured(false);
    st_.capture.reset();
    // A pump waiting for room in the loop's channel ends once the channel is closed.
    st_.input_rx.close();
    pump_.reset();
    st_.lanes.clear();
    st_.clients.clear();
  }
  ServerEnd(const ServerEnd&) = delete;
  ServerEnd& operator=(const ServerEnd&) = delete;

  void start_pump(std::shared_ptr<InputHandOff> hand_off) { pump_.emplace(std::move(hand_off)); }

 private:
  ServerState& st_;
  std::optional<InputPumpThread> pump_;
};

}  // namespace

asio::awaitable<Result<void>> run_server_with(Config config, Identity identity, ServerPlatform platform,
                                              std::stop_token stop) {
  auto log = server_log();
  auto ex = co_await asio::this_coro::executor;
  const ServerConfig section = *config.server;
  const std::string self_name = config.name;
  TrustedClients trusted = trusted_by_fingerprint(section.trusted_clients);

  Layout layout = Layout::from_config(config);
  std::vector<Monitor> own_monitors = platform.monitors->list_monitors().value_or(std::vector<Monitor>{});
  log->info("this computer's screens: {}", describe_screens(own_monitors));
  layout.set_monitors(self_name, own_monitors);

  ServerState st{.executor = ex,
                 .self_name = self_name,
                 .router = FocusRouter(self_name, std::move(layout)),
                 .own_monitors = std::move(own_monitors),
                 .monitor_source = std::move(platform.monitors),
                 .status_map = {},
                 .status_file = StatusFile(std::move(platform.status_path)),
                 .capture = std::move(platform.capture),
                 .clients = {},
                 .connections = {},
                 .routes = {},
                 .lanes = {},
                 .input_rx = {},
                 .events_rx = {},
                 .services = {},
                 .stop = stop,
                 .input_room = {},
                 .refused_crossing = {},
                 .slow_consumer_limit = platform.slow_consumer_limit};
  ServerEnd end(st);
  st.router.set_lock_key(section.lock_key);
  set_status(st, self_name, true, st.own_monitors);

  // Every channel the loop reads wakes the same waker. The capture hands its
  // events straight to the loop's input channel while it has room; the pump
  // thread moves those that had to wait.
  auto waker = std::make_shared<Waker>(ex);
  auto input = make_channel<InputEvent>(INPUT_EVENT_CAPACITY, ex, waker);
  st.input_rx = std::move(input.rx);
  auto hand_off = std::make_shared<InputHandOff>(std::move(input.tx));
  if (auto started = st.capture->start(InputHandOff::sink(hand_off)); !started)
    co_return std::unexpected(Error(started.error().display()));
  try {
    end.start_pump(hand_off);
  } catch (const std::system_error& e) {
    co_return std::unexpected(Error("failed to spawn thread", {os_error_text(e.code())}));
  }

  auto tls = ServerTlsConfig::create(identity);
  if (!tls)
    co_return std::unexpected(damaged_identity_error(tls.error()).context(fmt::format("binding {}", section.listen)));
  auto listener = bind_listener(ex, section.listen);
  if (!listener) co_return std::unexpected(listener.error());
  log->info("server '{}' listening on {}", self_name, section.listen);
  log->info("server fingerprint: {}", identity.fingerprint());

  auto events = make_channel<SessionEvent>(SESSION_EVENT_CAPACITY, ex, waker);
  st.events_rx = std::move(events.rx);
  spawn_stoppable(
      asio::make_strand(ex),
      accept_clients(std::move(*listener), std::move(*tls), std::move(trusted), self_name, std::move(events.tx), stop),
      stop);

  auto services = start_role_services(ex, waker, config, std::move(platform.services), "corvane::server", stop);
  if (!services) co_return std::unexpected(services.error());
  st.services = std::move(*services);

  co_await serve_until_stopped(st, waker, stop);
  co_return Result<void>{};
}

asio::awaitable<Result<void>> run_server(Config config, Identity identity, std::stop_token stop) {
  ServerPlatform platform;
  platform.monitors = make_monitor_source();
  platform.capture = make_input_capture(config.server ? config.server->lock_key : DEFAULT_LOCK_KEY);
  platform.services = default_service_platform();
  if (auto data_dir = resolve_data_dir()) {
    (void)create_folders(*data_dir, FolderAccess::Shared);
    platform.status_path = *data_dir / data_names::STATUS_FILE;
  }
  co_return co_await run_server_with(std::move(config), std::move(identity), std::move(platform), std::move(stop));
}

}  // namespace corvane
