// Where the settings program finds the files it shares with `corvane`, and the two
// ways it hands a web address or a file or folder to the desktop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::settings {

struct Paths {
  std::filesystem::path config_file;                      // corvane.toml, read and written here
  std::filesystem::path identity_dir;                     // identity/ with cert.der and key.der
  std::filesystem::path main_log_file;                    // corvane.log of the main program
  std::optional<std::filesystem::path> fingerprint_file;  // fingerprint.txt, machine-wide layout only
  bool machine_wide = false;
};

}  // namespace corvane::settings
