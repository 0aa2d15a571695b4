/*
 * Gathers facts about this computer into key/value rows and turns rows into text.
 * collect_system_info calls each function of its sources once and passes the memory and monitor
 * results through memory_text and monitors_text, which put a fallback text in place of a missing
 * value. system_info_text needs only the finished rows, so cached ones can be copied without
 * asking the system again.
 */
#include "system/system_info.hpp"

#include <fmt/format.h>

#include "corvane/core/path_text.hpp"
#include "corvane/core/version.hpp"

namespace corvane::settings {

std::vector<SystemInfoRow> collect_system_info(const Paths& paths, std::string_view role, std::string_view machine_name,
                                               std::string_view fingerprint, std::string_view service,
                                               const SystemSources& sources) {
  // Read once because the row uses it twice, for the zero test and for the number. No member of
  // sources may be empty: calling an empty std::function throws.
  const unsigned processors = sources.processors();
  std::vector<SystemInfoRow> rows = {
      {"Corvane version", std::string(APP_VERSION)},
      {"Computer name", sources.computer_name()},
      {"Corvane name", std::string(machine_name)},
      {"Role", std::string(role)},
      {"Operating system", sources.operating_system()},
      {"Architecture", sources.architecture()},
      {"Processors", processors == 0 ? "unknown" : std::to_string(processors)},
      {"Memory", memory_text(sources.memory_bytes())},
      {"Monitors", monitors_text(sources.monitors())},
  };
  if (!service.empty()) rows.push_back({"Service", std::string(service)});
  rows.push_back({"Fingerprint", std::string(fingerprint)});
  rows.push_back({"Configuration", display_path(paths.config_file)});
  rows.push_back({"Identity folder", display_path(paths.identity_dir)});
  rows.push_back({"Log", display_path(paths.main_log_file)});
  rows.push_back({"Network port", "TCP 24850"});
  return rows;
}

std::string memory_text(std::optional<std::uint64_t> bytes) {
  if (!bytes) return "unknown";
  // Divides as double to keep the fraction: 1610612736 / 1073741824 gives "1.5 GB".
  return fmt::format("{:.1f} GB", static_cast<double>(*bytes) / static_cast<double>(1ULL << 30));
}

std::string monitors_text(const PlatformResult<std::vector<Monitor>>& monitors) {
  // The failure test comes first, as a failed result has no list to look into.
  if (!monitors || monitors->empty()) return "not available";
  std::string out;
  for (const Monitor& m : *monitors) {
    if (!out.empty()) out += "; ";
    out += fmt::format("{}x{} at ({}, {}){}", m.bounds.w, m.bounds.h, m.bounds.x, m.bounds.y,
                       m.primary ? ", primary" : "");
  }
  return out;
}

std::string system_info_text(const std::vector<SystemInfoRow>& rows) {
  std::string out;
  for (const auto& row : rows) {
    // After one row out holds at least ": ", so even a blank first row is followed by a line feed.
    if (!out.empty()) out += '\n';
    out += fmt::format("{}: {}", row.key, row.value);
  }
  return out;
}

}  // namespace corvane::settings
