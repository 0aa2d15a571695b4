// The server role: set-up, then one loop that owns ServerState for the life of the
// process.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>

#include <asio/awaitable.hpp>

#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/platform/capture.hpp"
#include "corvane/platform/monitors.hpp"
#include "server/slow_consumers.hpp"
#include "services/role_services.hpp"

namespace corvane {

// The platform pieces the server works with, and where its status file goes.
struct ServerPlatform {
  std::unique_ptr<InputCapture> capture;
  std::unique_ptr<MonitorSource> monitors;
  std::filesystem::path status_path;
  // The clipboard and the control port's address.
  ServicePlatform services;
  // A client whose outgoing queues do not move for this long is dropped.
  std::chrono::steady_clock::duration slow_consumer_limit = SLOW_CONSUMER_LIMIT;
};

// run_server with the given platform pieces (`config` must have a server section).
// Returns with a set-up error (the capture failed to start, or "binding {}"), or
// with success once `stop` is requested and the role has ended what it started.
asio::awaitable<Result<void>> run_server_with(Config config, Identity identity, ServerPlatform platform,
                                              std::stop_token stop = {});

}  // namespace corvane
