// The server's view of every machine's screens: the status file screens.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/screens_json.hpp"
#include "corvane/proto/types.hpp"

namespace corvane {

// Creates the machine's entry when missing, sets its connected flag and, when a list
// is given, stores it, except that an empty list never replaces a non-empty one.
void set_machine_status(ScreensState& state, const std::string& name, bool connected,
                        std::optional<std::vector<Monitor>> monitors);

// Writes the whole file; a failure is only logged (DEBUG).
void write_status_file(const std::filesystem::path& path, const ScreensState& state);

}  // namespace corvane
