// The client role: pairing help when no server fingerprint is configured, else one
// session after another with a growing delay between failures.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/platform/injector.hpp"
#include "corvane/platform/monitors.hpp"
#include "services/role_services.hpp"

namespace corvane {

inline constexpr std::string_view DEFAULT_PORT_SUFFIX = ":24850";
inline constexpr std::chrono::seconds RECONNECT_DELAY_START{1};
inline constexpr std::chrono::seconds RECONNECT_DELAY_MAX{30};

// `address` with ":24850" appended when it names no port.
std::string with_default_port(std::string_view address);

// A delay in the short form of the reconnect line: "1s", "30s", "1.5s", "250ms".
std::string format_delay(std::chrono::steady_clock::duration delay);

// The platform pieces the client works with.
struct ClientPlatform {
  std::unique_ptr<InputInjector> injector;
  std::unique_ptr<MonitorSource> monitors;
  // The clipboard and the control port's address.
  ServicePlatform services;
};

// Not paired yet: connects once without a pin, reports both fingerprints (two WARN
// lines, five lines on standard output) and returns; the connection error otherwise.
asio::awaitable<Result<void>> run_unpaired(Config config, Identity identity);

// Paired: runs client_session again and again until `stop` is requested, releasing
// what the injector holds after each session; then success.
asio::awaitable<Result<void>> run_paired(Config config, Identity identity, ClientPlatform platform,
                                         std::stop_token stop = {});

}  // namespace corvane
