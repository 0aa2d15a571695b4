// The service's supervision of its worker: one `corvane run` in the console session,
// started again when it exits (after a growing back-off), when the configuration file
// changes and when the console session changes, and ended when the service stops.
// The system is reached through SupervisorHost, so the loop runs the same on Windows
// and in tests (where time is scripted).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "winsvc/supervision_rules.hpp"

namespace corvane::winsvc {

// A started worker process.
class Worker {
 public:
  virtual ~Worker() = default;
  // The exit code once it has ended; nothing while it runs or when the query fails.
  virtual std::optional<std::uint32_t> exit_code() = 0;
  // Ends it: asks it to stop, as a stop by request (it releases what it holds and
  // exits with code 0), and when it has not ended within 5 s, ends it with exit
  // code 1, waiting at most 5 s more for it to go. Its exit code, once it has gone.
  virtual std::optional<std::uint32_t> end() = 0;
  // The session it was started in.
  virtual std::uint32_t session() const = 0;
};

class SupervisorHost {
 public:
  virtual ~SupervisorHost() = default;
  // The session attached to the physical console, if any.
  virtual std::optional<std::uint32_t> console_session() = 0;
  // The configuration file's last-write time, or nothing when it cannot be queried.
  virtual ConfigStamp config_stamp() = 0;
  // Starts the worker in `session`; the failure's display text otherwise.
  virtual std::expected<std::unique_ptr<Worker>, std::string> launch(std::uint32_t session) = 0;
  // Waits at most `limit` for the stop notice; true when the service is to stop.
  virtual bool wait_for_stop(std::chrono::milliseconds limit) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
};

// Runs the supervision until the stop notice, then ends a running worker and
// returns. Logs each step to the target corvane::winsvc (a worker it ended: "Corvane
// stopped with code {}"); `config_path` is the configuration file's path as shown in
// "waiting for config at {}".
void supervise(SupervisorHost& host, const std::string& config_path);

}  // namespace corvane::winsvc
