// The `service` subcommands, run by the entry on the main thread before logging and
// before any runtime exists.
#pragma once

#include "cli.hpp"
#include "corvane/core/error.hpp"

namespace corvane {

// Windows: the service operations (installed with the Windows service work; until then
// an error). Elsewhere: "the Windows service is not available on this platform".
Result<void> run_service_command(const ServiceCommand& command);

}  // namespace corvane
