// The two roles that `run`, `server` and `client` start.
#pragma once

#include <stop_token>

#include <asio/awaitable.hpp>

#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"
#include "corvane/net/identity.hpp"

namespace corvane {

// The server role: returns with an error, or with success once `stop` is requested
// and it has ended what it started.
asio::awaitable<Result<void>> run_server(Config config, Identity identity, std::stop_token stop);

// The client role: connects and reconnects to the configured server until `stop` is
// requested (then success, once nothing injected is held any more); without a
// configured server fingerprint it connects once, prints the fingerprint and returns.
asio::awaitable<Result<void>> run_client(Config config, Identity identity, std::stop_token stop);

}  // namespace corvane
