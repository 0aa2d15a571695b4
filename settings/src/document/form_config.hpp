// The configuration the form describes: what "Save" writes and what the unsaved-
// changes check compares.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/config.hpp"

namespace corvane::settings {

// The form's fields as the window edits them (a view: it holds no copies).
struct FormView {
  const std::string& name;
  bool is_server;
  const ServerConfig& server;  // kept with its grid while the form describes a client
  const std::string& server_address;
  const std::optional<std::string>& server_fingerprint;
};

// A fingerprint as saved: trimmed (Unicode white space), every ':' removed, ASCII
// letters lower-cased.
std::string normalized_fingerprint(std::string_view typed);

// The layout grid as it is saved: this computer's squares (those named exactly as the
// name field, spaces and all) take the trimmed name, like the name itself, so that a
// space typed around the name never reaches the squares or the links.
std::vector<ScreenPos> saved_grid(const std::vector<ScreenPos>& grid, const std::string& name);

// A new Config from `saved` with the form laid over it: the name trimmed; for a
// server its section from the form, with the saved grid, the links derived from it, the
// trusted rows that are not blank (fingerprints normalized), and no client section;
// for a client its address trimmed and its fingerprint normalized (absent when blank),
// and no server section. Clipboard, files and log come from `saved` unchanged.
Config form_to_config(const Config& saved, const FormView& form);

}  // namespace corvane::settings
