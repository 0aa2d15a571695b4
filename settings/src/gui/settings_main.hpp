// The entry of `corvane-settings`: the configuration path from the command line, the
// file locations, the window (title "Corvane", 1120 x 740 points, at least 860 x 540,
// the logo as its icon) and the application in it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::settings {

// The argument right after the first one that is exactly "--config" (program name
// included in the walk); nothing when there is none or "--config" comes last.
std::optional<std::filesystem::path> config_path_from_args(std::span<const std::string> args);

// What a build of the program may set beyond the command line. The program itself
// uses the defaults; the build the window tests run trusts the certificate authority
// of their local HTTPS server instead of the system's.
struct SettingsOptions {
  std::optional<std::filesystem::path> test_authorities;
};

// Runs the program; 0 when the window was closed, 1 (after "Error: ..." on standard
// error) when it could not run.
int settings_main(const std::vector<std::string>& args, const SettingsOptions& options = {});

}  // namespace corvane::settings
