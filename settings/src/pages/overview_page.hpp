// The Overview page, what the user sees first: the configuration warnings, the
// service card (role badge, name, service state and buttons; where there is no Windows
// service, how corvane runs instead), the computers card (each computer's pairing and
// connection state) and the log card.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gui/colors.hpp"
#include "gui/host.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

inline constexpr std::size_t MAX_OVERVIEW_WARNINGS = 4;

struct DotText {
  ImU32 dot;
  std::string text;
  bool operator==(const DotText&) const = default;
};

// The service line: "Checking the service…" before the first refresh, "Corvane
// service is running" when the state contains "Running", else "Corvane service: {}".
DotText service_state_line(std::string_view service);

// Where there is no Windows service: the state line and the note under it, in neutral
// words (corvane runs as `corvane run`; a saved change applies when it starts again).
inline constexpr std::string_view RUN_STATE_TEXT = "Corvane runs as the command corvane run on this computer";
inline constexpr std::string_view RUN_NOTE_TEXT =
    "The Corvane service is a Windows feature. Here Corvane reads its configuration when corvane run starts: "
    "after saving a change, stop corvane run and start it again.";

// A layout computer's line: "Not paired yet" without a trusted row of that exact name
// and a fingerprint, else "Connected" or "Not connected" from the log's flags.
DotText computer_state_line(const SettingsApp& app, std::string_view name);

// The client's server line: "Connected" when any flag says connected.
DotText server_state_line(const SettingsApp& app);

void draw_overview_page(SettingsApp& app, const std::vector<std::string>& warnings, const Host& host);

}  // namespace corvane::settings
