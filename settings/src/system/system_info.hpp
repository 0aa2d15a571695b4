// The system information rows: what support needs to know about this computer, for
// the System Information tab (and its "Copy to clipboard") and the diagnostics report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/error.hpp"
#include "corvane/proto/types.hpp"
#include "paths/paths.hpp"
#include "system/system_info_row.hpp"

namespace corvane::settings {

// Where the facts come from. platform_system_sources() gives this computer's; tests
// give their own.
struct SystemSources {
  std::function<std::string()> computer_name;
  std::function<std::string()> operating_system;  // the row's text, e.g. "Windows 11 Pro 23H2 (build 22631)"
  std::function<std::string()> architecture;
  std::function<unsigned()> processors;                        // logical processors; 0 when unknown
  std::function<std::optional<std::uint64_t>()> memory_bytes;  // physical memory
  std::function<PlatformResult<std::vector<Monitor>>()> monitors;
};

// The rows, in order: Corvane version, Computer name, Corvane name, Role, Operating
// system, Architecture, Processors, Memory, Monitors, Service (only when `service` is
// not empty), Fingerprint, Configuration, Identity folder, Log, Network port. Never
// fails: every fact that cannot be read has a fallback text. May take a moment (the
// Windows version is read through the `reg` tool), so callers cache the rows.
std::vector<SystemInfoRow> collect_system_info(const Paths& paths, std::string_view role, std::string_view machine_name,
                                               std::string_view fingerprint, std::string_view service,
                                               const SystemSources& sources);

// "16.0 GB": bytes in units of 2^30 with one decimal; "unknown" without a value.
std::string memory_text(std::optional<std::uint64_t> bytes);

// "1920x1080 at (0, 0), primary; 1280x1024 at (-1280, 0)"; "not available" when the
// listing failed or is empty.
std::string monitors_text(const PlatformResult<std::vector<Monitor>>& monitors);

// The rows as "Key: value" lines joined by line feeds (no line feed at the end), as
// "Copy to clipboard" copies them.
std::string system_info_text(const std::vector<SystemInfoRow>& rows);

}  // namespace corvane::settings
