// Carrying out the focus router's decisions: messages on the clients' control
// queues, the local capture switched on or off, the local cursor placed.
#pragma once

#include <optional>
#include <string>

#include "corvane/core/router.hpp"
#include "corvane/platform/capture.hpp"
#include "server/server_state.hpp"

namespace corvane {

// A switch away from this computer that the capture refused (see
// InputCapture::set_captured): nothing of it was carried out.
struct RefusedSwitch {
  std::string to;
  PlatformError why;
};

// Carries out `actions` in order (focus switches, lock changes, sends). Stops at
// a switch away from this computer that the capture refuses, and returns it: the
// router must take it back (FocusRouter::cancel_crossing).
std::optional<RefusedSwitch> apply_router_actions(const std::string& self_name, RouterActions actions,
                                                  ClientLinks& clients, InputCapture& capture);

}  // namespace corvane
