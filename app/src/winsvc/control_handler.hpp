// How the service answers the service manager's controls.
#pragma once

#include <cstdint>

namespace corvane::winsvc {

inline constexpr std::uint32_t CONTROL_STOP = 1;
inline constexpr std::uint32_t CONTROL_INTERROGATE = 4;
inline constexpr std::uint32_t CONTROL_SHUTDOWN = 5;
inline constexpr std::uint32_t RESULT_NO_ERROR = 0;
inline constexpr std::uint32_t RESULT_CALL_NOT_IMPLEMENTED = 120;

struct ControlAnswer {
  bool stop = false;         // send the stop notice
  std::uint32_t result = 0;  // what the handler returns
  bool operator==(const ControlAnswer&) const = default;
};

// Stop and Shutdown send the stop notice (0), Interrogate does nothing (0), every
// other control does nothing (120, ERROR_CALL_NOT_IMPLEMENTED).
ControlAnswer answer_control(std::uint32_t control);

}  // namespace corvane::winsvc
