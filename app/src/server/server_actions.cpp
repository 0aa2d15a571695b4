/*
 * Turns the router's actions into pushes on client queues and calls on the local capture. The
 * actions run in list order and their effects are not rolled back: when the capture refuses a
 * switch, what came before it stands and what follows it is dropped.
 */
#include "server/server_actions.hpp"

#include <type_traits>
#include <utility>

#include "corvane/core/log.hpp"
#include "corvane/net/writer.hpp"

namespace corvane {

namespace {

ClientLink* find_link(ClientLinks& clients, const std::string& name) {
  auto it = clients.find(name);
  // Points into `clients`, so it must not outlive the entry.
  return it == clients.end() ? nullptr : &it->second;
}

std::optional<RefusedSwitch> apply_switch(const std::string& self_name, RouterAction::Switch& s, ClientLinks& clients,
                                          InputCapture& capture) {
  auto log = logger_for("corvane::server");
  if (s.to != self_name) {
    // Local input is swallowed from now on, whether or not the Enter can go out.
    // Focus stays here while it cannot be: the input would reach two computers.
    // (Between two clients the capture is on already.)
    auto captured = capture.set_captured(true);
    // Returning here, before any push, leaves the target without an Enter. In a switch between two
    // clients an error is ignored and the switch goes on.
    if (!captured && s.from == self_name) return RefusedSwitch{s.to, captured.error()};
  }
  log->info("focus: {} -> {} at ({},{})", s.from, s.to, s.x, s.y);
  ClientLink* from_link = s.from != self_name ? find_link(clients, s.from) : nullptr;
  if (from_link) push_input(from_link->queue, msg::Leave{s.seq});

  if (s.to != self_name) {
    if (ClientLink* to_link = find_link(clients, s.to))
      push_input(to_link->queue, msg::Enter{s.x, s.y, s.modifiers, s.seq});
    else
      log->warn("switched to '{}' but it has no connection", s.to);
    // A missing link is no refusal: the caller sees success and the capture stays on.
    return std::nullopt;
  }
  if (s.from != self_name && !from_link)
    log->info("'{}' is gone; giving the keyboard and mouse back to this computer", s.from);
  (void)capture.set_captured(false);  // never fails
  // A failed warp is only logged; the focus has come home all the same.
  if (auto warped = capture.warp_cursor(s.x, s.y); !warped) log->warn("warp failed: {}", warped.error().display());
  return std::nullopt;
}

}  // namespace

std::optional<RefusedSwitch> apply_router_actions(const std::string& self_name, RouterActions actions,
                                                  ClientLinks& clients, InputCapture& capture) {
  for (auto& action : actions) {
    std::optional<RefusedSwitch> refused;
    std::visit(
        [&](auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, RouterAction::Switch>) {
            refused = apply_switch(self_name, a, clients, capture);
          } else if constexpr (std::is_same_v<A, RouterAction::LockChanged>) {
            logger_for("corvane::server")->info(a.locked ? "Scroll Lock: focus locked" : "Scroll Lock: focus unlocked");
          } else {
            // A message for a client without a link is dropped without a log line.
            if (ClientLink* link = find_link(clients, a.to)) push_input(link->queue, std::move(a.message));
          }
        },
        action.kind);
    if (refused) return refused;
  }
  return std::nullopt;
}

}  // namespace corvane
