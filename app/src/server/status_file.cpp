#include "server/status_file.hpp"

#include "corvane/core/file_io.hpp"
#include "corvane/core/log.hpp"
#include "shell/os_error.hpp"
#include "shell/paths.hpp"

namespace corvane {

void set_machine_status(ScreensState& state, const std::string& name, bool connected,
                        std::optional<std::vector<Monitor>> monitors) {
  MachineScreens& entry = state.machines[name];
  entry.connected = connected;
  if (!monitors) return;
  if (monitors->empty() && !entry.monitors.empty()) return;
  entry.monitors = std::move(*monitors);
}

void write_status_file(const std::filesystem::path& path, const ScreensState& state) {
  if (auto ec = write_whole_file(path, write_screens_json(state)))
    logger_for("corvane::server")->debug("cannot write {}: {}", display_path(path), os_error_text(ec));
}

}  // namespace corvane
