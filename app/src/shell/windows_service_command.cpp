/*
 * Sends a service command to the matching winsvc function by its action value. On Windows, Run
 * takes the calling thread to the dispatcher without making a host; the other actions share one
 * host made for this call. Elsewhere each command is refused with an error.
 */
#include "shell/windows_service_command.hpp"

#ifdef _WIN32
#include "winsvc/service_admin.hpp"
#include "winsvc/win32_service_main.hpp"
#include "winsvc/win32_service_manager.hpp"
#endif

namespace corvane {

Result<void> run_windows_service_command(const ServiceCommand& command) {
#ifdef _WIN32
  if (command.action == ServiceAction::Run) return winsvc::run_service_dispatcher();
  const auto host = winsvc::make_windows_service_host();
  switch (command.action) {
    case ServiceAction::Install:
      // `no_start` is read for Install alone; the other actions ignore it.
      return winsvc::install_service(*host, command.no_start);
    case ServiceAction::Uninstall:
      return winsvc::uninstall_service(*host);
    case ServiceAction::Start:
      return winsvc::start_service(*host);
    case ServiceAction::Stop:
      return winsvc::stop_service(*host);
    case ServiceAction::Restart:
      return winsvc::restart_service(*host);
    case ServiceAction::Status:
      return winsvc::print_service_status(*host);
    case ServiceAction::Run:
      break;  // handled above
  }
  return {};
#else
  (void)command;
  return std::unexpected(Error("the Windows service is not available on this platform"));
#endif
}

}  // namespace corvane
