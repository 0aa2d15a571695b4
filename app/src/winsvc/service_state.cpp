/*
 * Checks raw state numbers before they become ServiceState values, and names the states.
 */
#include "winsvc/service_state.hpp"

#include <fmt/format.h>

namespace corvane::winsvc {

Result<ServiceState> service_state_from(std::uint32_t value) {
  // The bounds must match the enumerators: 4 becomes Running, while 0 or 8 becomes an error
  // instead of an enum value without a name.
  if (value >= 1 && value <= 7) return static_cast<ServiceState>(value);
  return std::unexpected(
      Error("invalid service status value", {fmt::format("invalid unsigned integer for the target type: {}", value)}));
}

std::string_view service_state_text(ServiceState state) {
  switch (state) {
    case ServiceState::Stopped:
      return "Stopped";
    case ServiceState::StartPending:
      return "StartPending";
    case ServiceState::StopPending:
      return "StopPending";
    case ServiceState::Running:
      return "Running";
    case ServiceState::ContinuePending:
      return "ContinuePending";
    case ServiceState::PausePending:
      return "PausePending";
    case ServiceState::Paused:
      return "Paused";
  }
  // Reached only by a value outside the enumerators, which service_state_from never yields.
  return "Stopped";
}

}  // namespace corvane::winsvc
