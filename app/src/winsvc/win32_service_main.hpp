// `corvane service run`: the service dispatcher and the service main (Windows).
#pragma once

#include "corvane/core/error.hpp"

namespace corvane::winsvc {

// Hands the calling (main) thread to the service control dispatcher with the service
// `Corvane`; returns once the service has stopped. Fails with "not started by the
// Service Control Manager" when the process was not started as a service.
Result<void> run_service_dispatcher();

}  // namespace corvane::winsvc
