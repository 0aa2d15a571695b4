/*
 * Wraps a failed system call's code in the error the service commands report.
 */
#include "winsvc/service_manager.hpp"

#include "corvane/host/os_error.hpp"

namespace corvane::winsvc {

Error winapi_error(const std::error_code& code) { return Error("IO error in winapi call", {os_error_text(code)}); }

}  // namespace corvane::winsvc
