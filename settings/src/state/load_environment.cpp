/*
 * Fills a LoadEnvironment with the real system's functions. Most entries are closures that run
 * when the state is loaded, while the process arguments are taken at once.
 */
#include "state/load_environment.hpp"

#include "corvane/platform/monitors.hpp"
#include "docs/builtin_docs.hpp"
#include "docs/parse_docs.hpp"
#include "state/update_actions.hpp"
#include "system/computer_name.hpp"
#include "system/process_arguments.hpp"
#include "updates/update_check.hpp"
#include "updates/update_source.hpp"

namespace corvane::settings {

LoadEnvironment system_load_environment(const HttpsPolicy& feed_policy) {
  LoadEnvironment env;
  env.computer_name = [] { return computer_name(); };
  env.now = [] { return std::chrono::system_clock::now(); };
  env.arguments = process_arguments();
  env.monitors = [] {
    auto listed = make_monitor_source()->list_monitors();
    // A failed listing becomes an empty list, so loading goes on without monitors.
    return listed ? std::move(*listed) : std::vector<Monitor>{};
  };
  env.builtin_docs = [] { return parse_docs(BUILTIN_DOCS); };
  env.default_updates_url = [] { return std::string(DEFAULT_UPDATES_URL); };
  env.effective_updates_url = [](const SettingsApp& app) { return effective_updates_url(app); };
  // The policy is captured by value because the closure outlives this call, and the default
  // argument is a temporary.
  env.start_update_check = [feed_policy](SettingsApp& app) { start_update_check(app, feed_policy); };
  return env;
}

}  // namespace corvane::settings
