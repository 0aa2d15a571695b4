#include "document/form_config.hpp"

#include <algorithm>

#include "corvane/net/fingerprint.hpp"
#include "document/layout_grid.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::settings {

std::string normalized_fingerprint(std::string_view typed) {
  return normalize_fingerprint(utf8::trim_white_space(typed));
}

std::vector<ScreenPos> saved_grid(const SettingsApp& app) {
  std::vector<ScreenPos> grid = app.form_server.screens;
  const std::string_view name = utf8::trim_white_space(app.form_name);
  if (name.size() != app.form_name.size()) {
    for (ScreenPos& p : grid) {
      if (p.name == app.form_name) p.name = std::string(name);
    }
  }
  return grid;
}

Config form_to_config(const SettingsApp& app) {
  Config config = app.config;
  config.name = std::string(utf8::trim_white_space(app.form_name));
  if (app.is_server) {
    ServerConfig server = app.form_server;
    server.screens = saved_grid(app);
    server.links = links_from_grid(server.screens);
    std::erase_if(server.trusted_clients, [](const TrustedPeer& row) {
      return utf8::trim_white_space(row.name).empty() && utf8::trim_white_space(row.fingerprint).empty();
    });
    for (TrustedPeer& row : server.trusted_clients) row.fingerprint = normalized_fingerprint(row.fingerprint);
    config.server = std::move(server);
    config.client.reset();
  } else {
    config.server.reset();
    ClientConfig client;
    client.server = std::string(utf8::trim_white_space(app.form_server_address));
    if (app.form_server_fingerprint) {
      std::string fingerprint = normalized_fingerprint(*app.form_server_fingerprint);
      if (!fingerprint.empty()) client.server_fingerprint = std::move(fingerprint);
    }
    config.client = std::move(client);
  }
  return config;
}

}  // namespace corvane::settings
