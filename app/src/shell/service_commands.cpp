#include "shell/service_commands.hpp"

namespace corvane {

Result<void> run_service_command(const ServiceCommand& command) {
  (void)command;
#ifdef _WIN32
  return std::unexpected(Error("the Windows service commands are not built yet"));
#else
  return std::unexpected(Error("the Windows service is not available on this platform"));
#endif
}

}  // namespace corvane
