// The snapshot of the running system that the status refresh rebuilds: service
// state (or whether `corvane run` runs), log tail, connection flags, computers turned away, status-file machines,
// this computer's fingerprint.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/screens_json.hpp"

namespace corvane::settings {

// One computer named by a connection line of the main log.
struct ConnectionFlag {
  std::string name;
  bool connected = false;
};

// Where there is no Windows service: whether `corvane run` runs for this user, as its
// run mark tells (corvane/host/run_mark.hpp).
struct CorvaneRun {
  bool running = false;
  std::optional<std::uint32_t> process_id;  // when the mark names it
};

struct ServiceStatus {
  std::string service;                        // state text, "unknown" or a failure text
  std::optional<CorvaneRun> corvane_run;      // without the service; nothing before the first refresh
  std::string log_tail;                       // last 300 lines, or "No log yet at {}"
  std::vector<ConnectionFlag> connected;      // in order of first appearance
  std::vector<std::string> tried_to_connect;  // fingerprints turned away, not yet trusted
  ScreensState screens;                       // screens.json plus this computer
  std::expected<std::string, std::string> own_fingerprint{std::unexpect, std::string()};  // or why not
};

}  // namespace corvane::settings
