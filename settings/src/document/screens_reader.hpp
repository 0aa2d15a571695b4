// The settings program's reader of the status file screens.json, and the one edit
// made to what it read.
//
// Strict: the top value is {"machines": {name: {"connected": bool, "monitors":
// [{"name": text, "bounds": {"x", "y", "w", "h"}, "primary": bool}]}}}; every key is
// required, a record key given twice is an error, unknown keys are skipped at any
// depth, a record may also be an array of its values in key order, integers must be
// whole and fit in 32 bits, nesting deeper than 128 is an error and only white space
// may follow the top value. A machine named twice: the later entry wins. Any error
// spoils the whole file.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/core/screens_json.hpp"

namespace corvane::settings {

// The file's text as a ScreensState, or the reason it is not one ("missing field
// `connected`", "duplicate field `x`", "invalid type: ..., expected struct Rect", ...).
std::expected<ScreensState, std::string> parse_screens_state(std::string_view text);

// Adds `name` when missing and sets its `connected`; a non-empty `monitors` replaces
// its list, an empty or absent one keeps what it had.
void merge_machine_screens(ScreensState& state, const std::string& name, bool connected,
                           const std::optional<std::vector<Monitor>>& monitors);

}  // namespace corvane::settings
