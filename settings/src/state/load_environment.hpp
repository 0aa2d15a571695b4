// What loading the application state asks of the system and of the other parts of the
// settings program. Tests give their own; the program uses system_load_environment().
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "corvane/proto/types.hpp"
#include "docs/doc_block.hpp"
#include "state/settings_app.hpp"
#include "updates/https_client.hpp"

namespace corvane::settings {

struct LoadEnvironment {
  std::function<std::string()> computer_name;                  // the default machine name
  std::function<std::chrono::system_clock::time_point()> now;  // the system clock (UTC)
  std::vector<std::string> arguments;                          // the program's path first
  std::function<std::vector<Monitor>()> monitors;              // this computer's monitors
  bool windows_service = has_windows_service();                // the Corvane service exists here

  // Steps of the documentation and the update check; an empty function leaves its
  // field at its default (no documentation, no update source, no automatic check).
  std::function<std::vector<DocBlock>()> builtin_docs;  // the parsed built-in guide
  std::function<std::string()> default_updates_url;     // the built-in update source
  std::function<std::string(const SettingsApp&)> effective_updates_url;
  std::function<void(SettingsApp&)> start_update_check;  // starts the check, saves last_check
};

// The real system: computer_name(), the system clock, this process's arguments, the
// platform's monitor list (empty when it cannot be read), and the other parts' steps;
// the update check's requests follow `feed_policy`.
LoadEnvironment system_load_environment(const HttpsPolicy& feed_policy = HttpsPolicy::for_feed());

}  // namespace corvane::settings
