#include "state/load_environment.hpp"

#include "corvane/platform/monitors.hpp"
#include "system/computer_name.hpp"
#include "system/process_arguments.hpp"

namespace corvane::settings {

LoadEnvironment system_load_environment() {
  LoadEnvironment env;
  env.computer_name = [] { return computer_name(); };
  env.now = [] { return std::chrono::system_clock::now(); };
  env.arguments = process_arguments();
  env.monitors = [] {
    auto listed = make_monitor_source()->list_monitors();
    return listed ? std::move(*listed) : std::vector<Monitor>{};
  };
  return env;
}

}  // namespace corvane::settings
