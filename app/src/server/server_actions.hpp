// Carrying out the focus router's decisions: messages on the clients' control
// queues, the local capture switched on or off, the local cursor placed.
#pragma once

#include <string>

#include "corvane/core/router.hpp"
#include "corvane/platform/capture.hpp"
#include "server/server_state.hpp"

namespace corvane {

// Carries out `actions` in order (focus switches, lock changes, sends).
void apply_router_actions(const std::string& self_name, RouterActions actions, ClientLinks& clients,
                          InputCapture& capture);

}  // namespace corvane
