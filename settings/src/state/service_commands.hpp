// The service buttons' commands: `corvane service install|start|restart|stop`, with
// the outcome as the bottom bar's message.
#pragma once

#include <string_view>

#include "service/main_program.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

inline constexpr std::string_view SERVICE_INSTALLED = "Service installed and started.";
inline constexpr std::string_view SERVICE_RESTARTED = "Service restarted.";
inline constexpr std::string_view SERVICE_STOPPED = "Service stopped.";
inline constexpr std::string_view SERVICE_STARTED = "Service started.";

// Runs `corvane first second`; the message is `success_text` when it succeeded, else
// its failure text. Clears `last_refresh`, so the next frame refreshes the status.
void run_service_command(SettingsApp& app, std::string_view first, std::string_view second,
                         std::string_view success_text);
void run_service_command(SettingsApp& app, const MainProgramSearch& search, std::string_view first,
                         std::string_view second, std::string_view success_text);

// Which buttons fit a service state text (case-sensitive): "not installed" ->
// Install service; "Running" -> Restart and Stop; anything else -> Start.
enum class ServiceButtons { Install, RestartAndStop, Start };
ServiceButtons service_buttons_for(std::string_view state);

}  // namespace corvane::settings
