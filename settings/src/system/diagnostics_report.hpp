// The diagnostics report: one text file with the system information rows, the
// configuration file and the last lines of the main program's logs, to send when
// asking for help. UTF-8 with CR LF line ends, on the desktop (else in the temporary
// folder).
//
// Nothing of this computer's identity goes into it: a configuration or log file that
// is (or links to) a file of the identity folder, or that holds the private key's
// bytes, is named but left out.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "system/system_info.hpp"
#include "system/temporary_folder.hpp"

namespace corvane::settings {

// One log section of the report.
struct ReportLog {
  std::string_view heading;  // "Corvane log", "Previous Corvane log", "Service log"
  std::filesystem::path file;
  std::size_t keep_lines;  // the last lines kept: 4000, 2000, 1000
};

// The log sections in report order: the main log, corvane.1.log and service.log beside it.
std::vector<ReportLog> report_logs(const Paths& paths);

// "YYYY-MM-DD-HHMMSS" in UTC.
std::string report_stamp(std::chrono::system_clock::time_point when);

// The report's text with CR LF line ends: header, system information, the
// configuration file (or why it cannot be read), and a section per readable log.
std::string diagnostics_report_text(const std::vector<SystemInfoRow>& rows, const Paths& paths, std::string_view stamp);

// What writing a report needs from the system; default_report_environment() gives the
// real one.
struct ReportEnvironment {
  SystemSources sources;
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<std::optional<std::filesystem::path>()> desktop_folder;  // known and existing, or nothing
  std::function<std::filesystem::path()> temp_folder;
  std::function<void(const std::filesystem::path&)> open_folder;  // not waited for
};
ReportEnvironment default_report_environment();

// Writes `text` as a new file "corvane-diagnostics-{stamp}.txt" in `folder`, readable
// by its owner only, never through a link or over anything that has the name: when the
// name is taken, "corvane-diagnostics-{stamp}-{8 random hex digits}.txt" (a few tries).
// `written` is the last name tried.
std::error_code write_report_file(const std::filesystem::path& folder, std::string_view stamp, std::string_view text,
                                  std::filesystem::path& written);

}  // namespace corvane::settings
