// Administering the service `Corvane` through the service manager: the `service`
// commands install, uninstall, start, stop, restart and status. Each prints its
// result lines through the host and returns success or the error report's error value.
#pragma once

#include "corvane/core/error.hpp"
#include "winsvc/service_manager.hpp"

namespace corvane::winsvc {

// Registers the service (command line: program path, "service", "run"), sets its
// description and failure actions, prepares the machine-wide folder, prints
// "Corvane service installed." and "Config: {folder}\corvane.toml", then, unless
// `no_start`, starts it and prints "Corvane service started.".
Result<void> install_service(ServiceHost& host, bool no_start);

// Stops the service when it runs (waiting as stop_service does, without reporting a
// service that keeps running), deletes it and prints "Corvane service removed. Config
// and identity in {folder} were kept.".
Result<void> uninstall_service(ServiceHost& host);

// Starts the service and prints "Corvane service started.".
Result<void> start_service(ServiceHost& host);

// Sends Stop unless the service is already stopped, waits until it reports Stopped
// (a query every 250 ms, at most 20 s) and prints "Corvane service stopped.". A service
// still not stopped after 20 s is an error ("the Corvane service did not stop within
// 20 seconds (state: {state})"), and nothing is printed.
Result<void> stop_service(ServiceHost& host);

// stop_service, then a start; prints "Corvane service restarted.". A stop that does
// not finish ends the command before the start.
Result<void> restart_service(ServiceHost& host);

// Four lines: "Service: {state}" ("Service: not installed" when the service does not
// exist), "Config:      {folder}\corvane.toml", "Logs:        {folder}\logs" and
// "Fingerprint: {fingerprint.txt trimmed}" or "Fingerprint: (created on first service
// start)". Any other failure to reach the service manager or the service is an error.
Result<void> print_service_status(ServiceHost& host);

}  // namespace corvane::winsvc
