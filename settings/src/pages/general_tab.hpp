// The General tab: this computer (name, role, listen or server address), the lock
// key (server only), logging, and where the configuration file is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

struct LockKeyChoice {
  std::uint16_t usage;
  const char* label;
};
inline constexpr LockKeyChoice LOCK_KEYS[] = {{71, "Scroll Lock"}, {72, "Pause / Break"}, {73, "Insert"}, {69, "F12"}};

// The lock key's label, or "Custom" for a usage not in LOCK_KEYS.
std::string_view lock_key_label(std::uint16_t usage);

inline constexpr std::string_view LOG_NORMAL = "Normal";
inline constexpr std::string_view LOG_DETAILED = "Detailed (for troubleshooting)";
// "Detailed (for troubleshooting)" for exactly "debug" or "trace", else "Normal".
std::string_view log_level_label(std::string_view level);

// Gives every layout square named `old_name` (byte for byte) the name `new_name`.
void rename_layout_squares(ServerConfig& server, std::string_view old_name, const std::string& new_name);

void this_computer_section(SettingsApp& app);
void lock_key_section(SettingsApp& app);
void logging_section(SettingsApp& app, const Host& host);
void config_file_section(SettingsApp& app);

}  // namespace corvane::settings
