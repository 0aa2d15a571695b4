// The service commands' host on Windows: the local service manager through its API,
// the machine-wide folder, standard output and the clock.
#pragma once

#include <memory>

#include "winsvc/service_manager.hpp"

namespace corvane::winsvc {

std::unique_ptr<ServiceHost> make_windows_service_host();

}  // namespace corvane::winsvc
