// The states the service manager reports for a service, and their texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "corvane/core/error.hpp"

namespace corvane::winsvc {

enum class ServiceState : std::uint32_t {
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
  ContinuePending = 5,
  PausePending = 6,
  Paused = 7,
};

// The state of a reported value 1 to 7; any other value is the error "invalid service
// status value" caused by "invalid unsigned integer for the target type: {value}".
Result<ServiceState> service_state_from(std::uint32_t value);

// "Stopped", "StartPending", "StopPending", "Running", "ContinuePending",
// "PausePending", "Paused".
std::string_view service_state_text(ServiceState state);

}  // namespace corvane::winsvc
