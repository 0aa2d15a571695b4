// One connection of the client to its server, from the TLS connect to its end.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include <asio/awaitable.hpp>

#include "corvane/core/channel.hpp"
#include "corvane/core/config.hpp"
#include "corvane/core/error.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/platform/injector.hpp"
#include "corvane/platform/monitors.hpp"
#include "services/role_services.hpp"

namespace corvane {

// The most wheel notches one Wheel message replays each way; more are cut. Real
// wheels report one notch or a few per event.
inline constexpr std::int32_t MAX_WHEEL_NOTCHES_PER_MESSAGE = 16;

// What the client role lends to every session.
struct ClientSessionContext {
  const Config& config;
  const Identity& identity;
  const std::string& server_fingerprint;
  InputInjector& injector;
  MonitorSource& monitors;
  RoleServices& services;
  // Wakes the session for its services' channels; every session's own channels use it too.
  std::shared_ptr<Waker> waker;
  // Requested when the process is to stop: the send tasks the session starts end then.
  std::stop_token stop = {};
};

// "no data from the server for {}s, connection presumed dead".
Error silence_error(long seconds);

// Success when the server ended the session cleanly (end of stream or Bye); else the
// reason the session failed. Positions (Enter, MouseMove) are replayed clamped to
// the monitors last reported to the server, wheel amounts clamped to
// MAX_WHEEL_NOTCHES_PER_MESSAGE notches; texts from the server are logged escaped.
asio::awaitable<Result<void>> client_session(ClientSessionContext ctx);

}  // namespace corvane
