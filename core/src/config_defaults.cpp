/*
 * Builds a starting Config in which the machine is a server and its own name is the sole screen,
 * at 0, 0.
 */
#include "corvane/core/config_defaults.hpp"

namespace corvane {

ServerConfig server_config_default() {
  ServerConfig server;
  server.listen = std::string(DEFAULT_LISTEN);
  server.lock_key = DEFAULT_LOCK_KEY;
  return server;
}

Config default_config_for(const std::string& machine_name) {
  Config config;
  config.name = machine_name;
  config.server = server_config_default();
  // Uses the same text as config.name, so the two agree.
  config.server->screens.push_back({machine_name, 0, 0});
  config.clipboard = {true, DEFAULT_CLIPBOARD_MAX_BYTES};
  config.files = {true, std::nullopt};
  config.log.level = std::string(DEFAULT_LOG_LEVEL);
  return config;
}

}  // namespace corvane
