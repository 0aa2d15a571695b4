// Where updates are looked for, and when the settings program looks by itself.
#pragma once

#include <string>
#include <string_view>

#include "updates/app_settings.hpp"

namespace corvane::settings {

// The update source this build names (CMake's CORVANE_UPDATES_URL: an https address
// ending in /updates/), or empty: a build that names none checks only a source the
// user enters.
extern const std::string_view DEFAULT_UPDATES_URL;

// The user's `updates_url` when present (also when empty: no source), else the
// built-in source `built_in` (the program's is DEFAULT_UPDATES_URL; empty: none).
std::string effective_updates_url(const AppSettings& settings, std::string_view built_in);

// The daily rule: checking by itself is on, no check was started on the UTC day
// `today` ("YYYY-MM-DD"), and there is a source to check (`source`, the effective one).
bool auto_check_due(const AppSettings& settings, std::string_view today, std::string_view source);

}  // namespace corvane::settings
