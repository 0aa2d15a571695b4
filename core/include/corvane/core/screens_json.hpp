// The status file screens.json: every known machine, whether it is connected, and
// the monitors it reported, for the settings program to draw. Its writer (the main
// program's) and its reader (the settings program's) side by side.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/proto/types.hpp"

namespace corvane {

struct MachineScreens {
  bool connected = false;
  std::vector<Monitor> monitors;
  bool operator==(const MachineScreens&) const = default;
};

struct ScreensState {
  std::map<std::string, MachineScreens> machines;  // ordered by the names' bytes
  bool operator==(const ScreensState&) const = default;
};

// The file's exact text: two-space indented JSON, keys in a fixed order, no final
// line feed. Bytes that are not valid UTF-8 are written as U+FFFD so the file
// always parses.
std::string write_screens_json(const ScreensState& state);

// The reader, strict: the top value is {"machines": {name: {"connected": bool,
// "monitors": [{"name": text, "bounds": {"x", "y", "w", "h"}, "primary": bool}]}}};
// every key is required, a record key given twice is an error, unknown keys are
// skipped at any depth, a record may also be an array of its values in key order,
// integers must be whole and fit in 32 bits, nesting deeper than 128 is an error and
// only white space may follow the top value. A machine named twice: the later entry
// wins. Any error spoils the whole file.
//
// The file's text as a ScreensState, or the reason it is not one ("missing field
// `connected`", "duplicate field `x`", "invalid type: ..., expected struct Rect", ...).
std::expected<ScreensState, std::string> parse_screens_state(std::string_view text);

// The one edit made to what was read: adds `name` when missing and sets its
// `connected`; a non-empty `monitors` replaces its list, an empty or absent one keeps
// what it had.
void merge_machine_screens(ScreensState& state, const std::string& name, bool connected,
                           const std::optional<std::vector<Monitor>>& monitors);

}  // namespace corvane
