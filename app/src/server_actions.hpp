// Carrying out the focus router's decisions: messages on the clients' control
// queues, the local capture switched on or off, the local cursor placed.
#pragma once

#include <string>

#include "corvane/core/channel.hpp"
#include "corvane/core/router.hpp"
#include "corvane/platform/capture.hpp"
#include "corvane/proto/message.hpp"
#include "server_state.hpp"

namespace corvane {

// Puts `message` on a control queue without ever waiting; when the queue is full
// or closed the message is dropped with a warning.
void push_input(Sender<Message>& queue, Message message);

// Carries out `actions` in order (focus switches, lock changes, sends).
void apply_router_actions(const std::string& self_name, RouterActions actions, ClientLinks& clients,
                          InputCapture& capture);

}  // namespace corvane
