// The configuration the form describes: what "Save" writes and what the unsaved-
// changes check compares.
#pragma once

#include <string>
#include <string_view>

#include "app/settings_app.hpp"
#include "corvane/core/config.hpp"

namespace corvane::settings {

// A fingerprint as saved: trimmed (Unicode white space), every ':' removed, ASCII
// letters lower-cased.
std::string normalized_fingerprint(std::string_view typed);

// A new Config from `config` with the form laid over it: the name trimmed; for a
// server its section from the form, with the links derived from the grid and the
// trusted rows that are not blank (fingerprints normalized), and no client section;
// for a client its address trimmed and its fingerprint normalized (absent when blank),
// and no server section. Clipboard, files and log come from `config` unchanged.
Config form_to_config(const SettingsApp& app);

}  // namespace corvane::settings
