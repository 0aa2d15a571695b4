/*
 * Decides from the control code alone and has no side effects; acting on `stop` is left to the
 * caller.
 */
#include "winsvc/control_handler.hpp"

namespace corvane::winsvc {

ControlAnswer answer_control(std::uint32_t control) {
  switch (control) {
    case CONTROL_STOP:
    case CONTROL_SHUTDOWN:
      return {true, RESULT_NO_ERROR};
    case CONTROL_INTERROGATE:
      return {false, RESULT_NO_ERROR};
    default:
      return {false, RESULT_CALL_NOT_IMPLEMENTED};
  }
}

}  // namespace corvane::winsvc
