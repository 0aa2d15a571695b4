/*
 * Sends a service command to the winsvc function for the type its variant holds. On Windows, Run
 * goes to the dispatcher before a host is made, and the other commands share one host made here.
 * On other systems each command returns the same error.
 */
#include "shell/service_commands.hpp"

#ifdef _WIN32
#include <type_traits>

#include "winsvc/service_commands.hpp"
#include "winsvc/win32_service_main.hpp"
#include "winsvc/win32_service_manager.hpp"
#endif

namespace corvane {

Result<void> run_service_command(const ServiceCommand& command) {
#ifdef _WIN32
  using S = ServiceCommand;
  if (std::holds_alternative<S::Run>(command.value)) return winsvc::run_service_dispatcher();
  const auto host = winsvc::make_windows_service_host();
  return std::visit(
      [&](const auto& c) -> Result<void> {
        using C = std::decay_t<decltype(c)>;
        // `if constexpr` discards the branches for the other types in each instantiation, so
        // `c.no_start` is compiled only for Install and the other types need no such member.
        if constexpr (std::is_same_v<C, S::Install>) return winsvc::install_service(*host, c.no_start);
        if constexpr (std::is_same_v<C, S::Uninstall>) return winsvc::uninstall_service(*host);
        if constexpr (std::is_same_v<C, S::Start>) return winsvc::start_service(*host);
        if constexpr (std::is_same_v<C, S::Stop>) return winsvc::stop_service(*host);
        if constexpr (std::is_same_v<C, S::Restart>) return winsvc::restart_service(*host);
        if constexpr (std::is_same_v<C, S::Status>) return winsvc::print_service_status(*host);
        return {};  // Run, handled above
      },
      command.value);
#else
  (void)command;
  return std::unexpected(Error("the Windows service is not available on this platform"));
#endif
}

}  // namespace corvane
