// The configuration the form describes: what "Save" writes and what the unsaved-
// changes check compares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/settings_app.hpp"
#include "corvane/core/config.hpp"

namespace corvane::settings {

// A fingerprint as saved: trimmed (Unicode white space), every ':' removed, ASCII
// letters lower-cased.
std::string normalized_fingerprint(std::string_view typed);

// The layout grid as it is saved: this computer's squares (those named exactly as the
// name field, spaces and all) take the trimmed name, like the name itself, so that a
// space typed around the name never reaches the squares or the links.
std::vector<ScreenPos> saved_grid(const SettingsApp& app);

// A new Config from `config` with the form laid over it: the name trimmed; for a
// server its section from the form, with the saved grid, the links derived from it, the
// trusted rows that are not blank (fingerprints normalized), and no client section;
// for a client its address trimmed and its fingerprint normalized (absent when blank),
// and no server section. Clipboard, files and log come from `config` unchanged.
Config form_to_config(const SettingsApp& app);

}  // namespace corvane::settings
