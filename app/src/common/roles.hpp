// The two roles that `run`, `server` and `client` start.
#pragma once

#include <asio/awaitable.hpp>

#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"
#include "corvane/net/identity.hpp"

namespace corvane {

// The server role: returns only with an error.
asio::awaitable<Result<void>> run_server(Config config, Identity identity);

// The client role: connects and reconnects to the configured server; without a
// configured server fingerprint it connects once, prints the fingerprint and returns.
asio::awaitable<Result<void>> run_client(Config config, Identity identity);

}  // namespace corvane
