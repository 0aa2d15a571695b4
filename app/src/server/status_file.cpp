/*
 * Keeps the per-machine screen records and puts them on disk as JSON. The plain function and the
 * StatusFile method share one helper that logs a failure and reports it.
 */
#include "server/status_file.hpp"

#include "corvane/core/atomic_file.hpp"
#include "corvane/core/log.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"

namespace corvane {

void set_machine_status(ScreensState& state, const std::string& name, bool connected,
                        std::optional<std::vector<Monitor>> monitors) {
  MachineScreens& entry = state.machines[name];
  entry.connected = connected;
  // With no list given, only the flag changes and the entry keeps its screens.
  if (!monitors) return;
  if (monitors->empty() && !entry.monitors.empty()) return;
  entry.monitors = std::move(*monitors);
}

namespace {

bool write_status_text(const std::filesystem::path& path, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (auto ec = write_file_atomically(path, {bytes, text.size()}, FileAccess::Normal)) {
    logger_for("corvane::server")->debug("cannot write {}: {}", display_path(path), os_error_text(ec));
    return false;
  }
  return true;
}

}  // namespace

void write_status_file(const std::filesystem::path& path, const ScreensState& state) {
  (void)write_status_text(path, write_screens_json(state));
}

void StatusFile::write(const ScreensState& state) {
  std::string text = write_screens_json(state);
  if (written_ && text == *written_) return;
  // A failed write clears the remembered text, so the next call tries the disk again even when the
  // state has not changed since.
  if (write_status_text(path_, text))
    written_ = std::move(text);
  else
    written_.reset();
}

}  // namespace corvane
