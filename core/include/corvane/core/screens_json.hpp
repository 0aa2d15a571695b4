// The status file screens.json: every known machine, whether it is connected, and
// the monitors it reported, for the settings program to draw.
#pragma once

#include <map>
#include <string>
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

}  // namespace corvane
