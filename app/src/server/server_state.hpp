// The server role's state and the values that reach its loop: the loop alone owns
// ServerState; connection tasks talk to it through SessionEvents, and it reaches the
// connections only through their ClientLinks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/core/owner_check.hpp"
#include "corvane/core/router.hpp"
#include "corvane/core/screens_json.hpp"
#include "corvane/net/tls_connection.hpp"
#include "corvane/platform/capture.hpp"
#include "corvane/platform/input_event.hpp"
#include "corvane/platform/monitors.hpp"
#include "corvane/proto/message.hpp"
#include "server/input_room.hpp"
#include "server/relay_routes.hpp"
#include "server/slow_consumers.hpp"
#include "server/status_file.hpp"
#include "services/files/file_budget.hpp"
#include "services/files/file_lane.hpp"
#include "services/role_services.hpp"

namespace corvane {

inline constexpr std::size_t INPUT_EVENT_CAPACITY = 4096;
inline constexpr std::size_t SESSION_EVENT_CAPACITY = 1024;

// The server's handle of one admitted connection. Dropping it closes both queues,
// which ends the connection's writer task.
struct ClientLink {
  Sender<Message> queue;  // control queue: push_input only
  Sender<Message> files;  // file queue: waiting sends
  // The connection itself, for what its socket tells of delivery (never written here).
  std::weak_ptr<TlsConnection> conn = {};
  // When what is sent to the client last moved.
  SendMotion motion = {};
};

using ClientLinks = std::unordered_map<std::string, ClientLink>;

// What a connection task tells the server loop; `conn` is the connection number.
struct SessionEvent {
  struct Connected {
    std::string name;
    std::string addr;
    std::uint64_t conn = 0;
    std::vector<Monitor> monitors;
    Sender<Message> queue;
    Sender<Message> files;
    std::weak_ptr<TlsConnection> stream = {};
  };
  struct Received {
    std::string name;
    std::uint64_t conn = 0;
    Message message;  // never a Heartbeat
    // For a file message: its share of the connection's FileBudget.
    FileCredit credit;
  };
  struct Disconnected {
    std::string name;
    std::uint64_t conn = 0;
    std::string reason;
  };

  using Kind = std::variant<Connected, Received, Disconnected>;
  Kind kind;

  SessionEvent(Connected e) : kind(std::move(e)) {}
  SessionEvent(Received e) : kind(std::move(e)) {}
  SessionEvent(Disconnected e) : kind(std::move(e)) {}
};

struct ServerState {
  asio::any_io_executor executor;
  std::string self_name;
  FocusRouter router;
  std::vector<Monitor> own_monitors;
  std::unique_ptr<MonitorSource> monitor_source;
  ScreensState status_map;
  StatusFile status_file;  // screens.json in the data folder
  std::unique_ptr<InputCapture> capture;
  ClientLinks clients;
  std::unordered_map<std::string, std::uint64_t> connections;
  RelayRoutes routes;
  // The file lane of each client's current connection.
  std::unordered_map<std::string, FileLane> lanes;
  Receiver<InputEvent> input_rx;
  Receiver<SessionEvent> events_rx;
  RoleServices services;
  // Requested when the process is to stop: the tasks the loop starts end then.
  std::stop_token stop;
  // The loop's (a coroutine resumed on one worker after another): two threads in it
  // at once fail the check in debug builds.
  OneAtATime owner = {};
  // Whether input waits for the focused client's connection.
  InputRoom input_room;
  // Why the last crossing away was refused, until one succeeds (logged once).
  std::optional<std::string> refused_crossing;
  // A client whose outgoing queues do not move for this long is dropped.
  std::chrono::steady_clock::duration slow_consumer_limit = SLOW_CONSUMER_LIMIT;
};

}  // namespace corvane
