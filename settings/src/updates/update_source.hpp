// Where updates are looked for, and when the settings program looks by itself.
#pragma once

#include <string>
#include <string_view>

#include "updates/app_settings.hpp"

namespace corvane::settings {

// The built-in update source (a build setting: an https address ending in /updates/).
extern const std::string_view DEFAULT_UPDATES_URL;

// The user's `updates_url` when present (also when empty: no source), else the
// built-in source.
std::string effective_updates_url(const AppSettings& settings);

// The daily rule: checking by itself is on, no check was started on the UTC day
// `today` ("YYYY-MM-DD"), and there is a source to check (`source`, else the
// effective source of `settings`).
bool auto_check_due(const AppSettings& settings, std::string_view today, std::string_view source);
bool auto_check_due(const AppSettings& settings, std::string_view today);

}  // namespace corvane::settings
