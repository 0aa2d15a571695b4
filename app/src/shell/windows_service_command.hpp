// The `service` subcommands of the command line, run by the entry on the main
// thread before logging and before any runtime exists: the Windows service's
// commands (winsvc/), refused on other systems.
#pragma once

#include "corvane/core/error.hpp"
#include "shell/cli.hpp"

namespace corvane {

// Windows: the command against the service manager (winsvc/); `run` hands the main
// thread to the service dispatcher. Elsewhere every command fails with "the Windows
// service is not available on this platform".
Result<void> run_windows_service_command(const ServiceCommand& command);

}  // namespace corvane
