// What the frame update needs from outside the application state: making GPU
// textures, finding the main program, what loading a fresh state asks of the system
// ("Revert"), where the system information comes from, the diagnostics report, the rules
// of the update check's and the installer download's requests, and closing the window.
// The window shell fills it with the real ones; tests run frames without a GPU.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "corvane/core/png.hpp"
#include "service/main_program.hpp"
#include "state/load_environment.hpp"
#include "state/settings_app.hpp"
#include "system/platform_sources.hpp"
#include "updates/https_client.hpp"

namespace corvane::settings {

struct Host {
  // A texture of the pixels, or nothing when none can be made.
  std::function<std::optional<std::uint32_t>(const RgbaImage&)> make_texture;
  // Where `corvane` is looked for (service commands and the status refresh).
  MainProgramSearch main_program;
  // What loading the state asks of the system (at start and on "Revert").
  LoadEnvironment load_environment;
  // Writes the diagnostics report and reports it in the bottom bar; absent in a build
  // without the report (its button is then disabled).
  std::function<void(SettingsApp&)> diagnostics_report;
  // This computer's facts for the System Information tab.
  SystemSources system_sources = platform_system_sources();
  // The requests of the update check and the installer download.
  HttpsPolicy feed_policy = HttpsPolicy::for_feed();
  HttpsPolicy installer_policy = HttpsPolicy::for_installer();
  // Asks the window to close (after the installer has started); absent: nothing closes.
  std::function<void()> close_window;
};

}  // namespace corvane::settings
