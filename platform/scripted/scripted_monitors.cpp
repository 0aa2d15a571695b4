/*
 * Holds one result, a monitor list or an error, under a mutex and returns a copy of it until a
 * setter replaces it.
 */
#include "corvane/platform/scripted.hpp"

namespace corvane {

PlatformResult<std::vector<Monitor>> ScriptedMonitors::list_monitors() {
  std::lock_guard lk(mu_);
  return result_;
}

void ScriptedMonitors::set_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lk(mu_);
  result_ = std::move(monitors);
}

void ScriptedMonitors::set_error(PlatformError error) {
  std::lock_guard lk(mu_);
  result_ = std::unexpected(std::move(error));
}

}  // namespace corvane
