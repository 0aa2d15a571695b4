// settings-app.toml: the settings program's own state, in the folder of the
// configuration file. Top-level keys only, one line each, in this order:
//
//   updates_url = "..."          only when present
//   check_automatically = true   always
//   last_check = "2026-03-01"    only when present
//   skipped_version = "..."      only when present
//
// Reading never fails: a missing, unreadable, non-UTF-8 or malformed file, or a listed
// key holding the wrong type, gives the defaults for the whole file. Unlisted keys and
// tables are ignored (and dropped by the next save).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "updates/app_settings.hpp"

namespace corvane::settings {

// The state file beside `config_file`.
std::filesystem::path app_settings_path(const std::filesystem::path& config_file);

// The file's text for `settings` (never empty).
std::string write_app_settings(const AppSettings& settings);

// Reads a state file's text; the defaults when it is not a valid state file.
AppSettings parse_app_settings(std::string_view text);

// The largest settings-app.toml that is read (a written one holds four short lines).
inline constexpr std::size_t MAX_APP_SETTINGS_BYTES = 65536;

// Reads the state file beside `config_file`.
AppSettings load_app_settings(const std::filesystem::path& config_file);

// Writes the state file beside `config_file`, creating its folder when missing. The
// old file is replaced only once the new one is complete on disk, so a failed save
// leaves it whole. Error: "could not save {path}: {system text}".
std::expected<void, std::string> save_app_settings(const AppSettings& settings,
                                                   const std::filesystem::path& config_file);

// The UTC date of `now` as "YYYY-MM-DD" (proleptic Gregorian); a time before 1970
// counts as 1970-01-01.
std::string utc_date(std::chrono::system_clock::time_point now);

// Today's UTC date from the system clock.
std::string utc_today();

}  // namespace corvane::settings
