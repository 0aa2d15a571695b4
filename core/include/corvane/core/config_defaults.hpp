// The configuration the settings program starts from when there is none.
#pragma once

#include <string>

#include "corvane/core/config.hpp"

namespace corvane {

// A server configuration for `machine_name`: listen 0.0.0.0:24850, lock key 71, no
// links, the machine alone on the grid at (0, 0), no trusted clients, no client
// section, clipboard and files on with their defaults, log level "info".
Config default_config_for(const std::string& machine_name);

// The server section with its defaults and empty links, screens and trusted clients.
ServerConfig server_config_default();

}  // namespace corvane
