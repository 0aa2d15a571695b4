// The settings program's own state, kept in settings-app.toml beside the configuration.
#pragma once

#include <optional>
#include <string>

namespace corvane::settings {

struct AppSettings {
  std::optional<std::string> updates_url;      // absent: the built-in source; empty: none
  bool check_automatically = true;             // one automatic check per UTC day
  std::optional<std::string> last_check;       // UTC date of the last started check, YYYY-MM-DD
  std::optional<std::string> skipped_version;  // kept as read
};

}  // namespace corvane::settings
