/*
 * Turns the name typed beside a fingerprint into a trusted client and, where needed, a screen,
 * changing only the server form; the button's state and its action share one name lookup, so they
 * agree on what is blank.
 */
#include "pairing/trust_actions.hpp"

#include "corvane/proto/utf8.hpp"

#include <algorithm>

#include "document/layout_grid.hpp"

namespace corvane::settings {

namespace {

// The view points into `trust_names` and must not outlive that entry; a missing entry reads as
// blank.
std::string_view typed_name(const SettingsApp& app, const std::string& fingerprint) {
  auto it = app.trust_names.find(fingerprint);
  return it == app.trust_names.end() ? std::string_view() : utf8::trim_white_space(it->second);
}

}  // namespace

bool can_trust(const SettingsApp& app, const std::string& fingerprint) { return !typed_name(app, fingerprint).empty(); }

bool trust_computer(SettingsApp& app, const std::string& fingerprint) {
  const std::string name(typed_name(app, fingerprint));
  if (name.empty()) return false;
  auto& server = app.form_server;
  auto row = std::ranges::find(server.trusted_clients, name, &TrustedPeer::name);
  if (row != server.trusted_clients.end())
    row->fingerprint = fingerprint;
  else
    server.trusted_clients.push_back(TrustedPeer{name, fingerprint});
  if (std::ranges::find(server.screens, name, &ScreenPos::name) == server.screens.end()) {
    if (auto cell = free_layout_slot(server.screens))
      server.screens.push_back(ScreenPos{name, cell->first, cell->second});
  }
  return true;
}

}  // namespace corvane::settings
