/*
 * Runs a service command through the main program and maps a service state text to the buttons
 * that fit it.
 */
#include "state/service_commands.hpp"

namespace corvane::settings {

void run_service_command(SettingsApp& app, const MainProgramSearch& search, std::string_view first,
                         std::string_view second, std::string_view success_text) {
  const ProgramAnswer answer = run_main_program(search, first, second);
  app.status_message = answer ? StatusMessage{true, std::string(success_text)} : StatusMessage{false, answer.error()};
  // Cleared after a failure too, since the command may still have changed the service.
  app.last_refresh.reset();
}

void run_service_command(SettingsApp& app, std::string_view first, std::string_view second,
                         std::string_view success_text) {
  run_service_command(app, current_main_program_search(), first, second, success_text);
}

ServiceButtons service_buttons_for(std::string_view state) {
  // Tested first, so a text holding both phrases gives Install. "Stopped", "unknown" or a failure
  // text matches neither and gives Start.
  if (state.find("not installed") != std::string_view::npos) return ServiceButtons::Install;
  if (state.find("Running") != std::string_view::npos) return ServiceButtons::RestartAndStop;
  return ServiceButtons::Start;
}

}  // namespace corvane::settings
