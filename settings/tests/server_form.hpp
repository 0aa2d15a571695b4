// A server form named "desk" with the given grid and trusted rows, for the tests of the
// layout page and of the trust actions.
#pragma once

#include <utility>
#include <vector>

#include "state/settings_app.hpp"

namespace corvane::settings::test {

inline SettingsApp server_form(std::vector<ScreenPos> grid, std::vector<TrustedPeer> trusted = {}) {
  SettingsApp app;
  app.form_name = "desk";
  app.form_server.screens = std::move(grid);
  app.form_server.trusted_clients = std::move(trusted);
  return app;
}

}  // namespace corvane::settings::test
