// The Overview page, what the user sees first: the configuration warnings, the
// service card (role badge, name, service state and buttons; where there is no Windows
// service, whether `corvane run` runs instead), the computers card (each computer's pairing and
// connection state) and the log card.
#pragma once

#include <optional>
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

// Where there is no Windows service: the state line, whether `corvane run` runs for
// this user ("Checking…" before the first refresh; "Corvane is running (corvane run,
// process N)", without the process when its mark does not name it; else
// RUN_STOPPED_TEXT), and the note under it (a saved change applies when it starts
// again). The command is set as code (the backquotes are marks, not shown), kept on one
// line by a no-break space.
DotText run_state_line(const std::optional<CorvaneRun>& run);
inline constexpr std::string_view RUN_CHECKING_TEXT = "Checking whether Corvane is running\u2026";
inline constexpr std::string_view RUN_STOPPED_TEXT = "Corvane is not running. Start it with `corvane\u00A0run`.";
inline constexpr std::string_view RUN_NOTE_TEXT =
    "The Corvane service is a Windows feature. Here Corvane reads its configuration when `corvane\u00A0run` "
    "starts: after saving a change, stop `corvane\u00A0run` and start it again.";

// A layout computer's line: "Not paired yet" without a trusted row of that exact name
// and a fingerprint, else "Connected" or "Not connected" from the log's flags.
DotText computer_state_line(const SettingsApp& app, std::string_view name);

// The client's server line: "Connected" when any flag says connected.
DotText server_state_line(const SettingsApp& app);

void draw_overview_page(SettingsApp& app, const std::vector<std::string>& warnings, const Host& host);

}  // namespace corvane::settings
