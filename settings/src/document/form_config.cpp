/*
 * Builds the configuration to save from the stored one and the form's fields. form_to_config
 * starts from a copy, so settings the form does not touch carry over, and it leaves exactly one of
 * the server and client sections set.
 */
#include "document/form_config.hpp"

#include <algorithm>

#include "corvane/net/fingerprint.hpp"
#include "corvane/proto/utf8.hpp"
#include "document/layout_grid.hpp"

namespace corvane::settings {

std::string normalized_fingerprint(std::string_view typed) {
  return normalize_fingerprint(utf8::trim_white_space(typed));
}

std::vector<ScreenPos> saved_grid(const std::vector<ScreenPos>& grid, const std::string& name) {
  std::vector<ScreenPos> saved = grid;
  const std::string_view trimmed = utf8::trim_white_space(name);
  // Trimming only removes characters, so equal sizes mean there is nothing to rename.
  if (trimmed.size() != name.size()) {
    for (ScreenPos& p : saved) {
      if (p.name == name) p.name = std::string(trimmed);
    }
  }
  return saved;
}

Config form_to_config(const Config& saved, const FormView& form) {
  Config config = saved;
  config.name = std::string(utf8::trim_white_space(form.name));
  if (form.is_server) {
    ServerConfig server = form.server;
    server.screens = saved_grid(form.server.screens, form.name);
    // Derived from the saved grid and not the form's, so that the links carry the trimmed name.
    server.links = links_from_grid(server.screens);
    // A row with either field filled stays, with its name as typed.
    std::erase_if(server.trusted_clients, [](const TrustedPeer& row) {
      return utf8::trim_white_space(row.name).empty() && utf8::trim_white_space(row.fingerprint).empty();
    });
    for (TrustedPeer& row : server.trusted_clients) row.fingerprint = normalized_fingerprint(row.fingerprint);
    config.server = std::move(server);
    config.client.reset();
  } else {
    config.server.reset();
    // A fresh section: fields other than the address and fingerprint take their defaults, not
    // saved values.
    ClientConfig client;
    client.server = std::string(utf8::trim_white_space(form.server_address));
    if (form.server_fingerprint) {
      std::string fingerprint = normalized_fingerprint(*form.server_fingerprint);
      // Tested after normalizing, so a field of spaces is stored as absent.
      if (!fingerprint.empty()) client.server_fingerprint = std::move(fingerprint);
    }
    config.client = std::move(client);
  }
  return config;
}

}  // namespace corvane::settings
