// This computer's facts on Windows: the version values of the registry (through reg.exe),
// GetSystemInfo, GlobalMemoryStatusEx.
#include "system/win32_platform_sources.hpp"

#include <windows.h>

#include "corvane/platform/monitors.hpp"
#include "corvane/proto/utf8.hpp"
#include "paths/win32_folders.hpp"
#include "process/run_process.hpp"
#include "system/computer_name.hpp"
#include "system/os_facts.hpp"
#include "system/platform_sources.hpp"

namespace corvane::settings {
namespace {

PlatformResult<std::vector<Monitor>> list_monitors() { return make_monitor_source()->list_monitors(); }

// Passes the reader itself, so each value that windows_version_text asks for through it starts its
// own reg.exe.
std::string operating_system() { return windows_version_text(read_registry_string); }

unsigned processors() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

std::optional<std::uint64_t> memory_bytes() {
  MEMORYSTATUSEX status{};
  // Must be set before the call: GlobalMemoryStatusEx checks the size and fails without it.
  status.dwLength = sizeof(status);  // 64 bytes
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullTotalPhys;
}

// Fixed text, not a query: a build for another processor has to change it.
std::string architecture() { return "x86_64"; }

}  // namespace

std::optional<std::string> read_registry_string(std::string_view name) {
  const auto folder = system_folder();
  if (!folder) return std::nullopt;
  // The full path picks the system's own reg.exe, whatever the search path holds.
  auto run = run_process(*folder / L"reg.exe", {"query", std::string(WINDOWS_VERSION_KEY), "/v", std::string(name)});
  if (!run) return std::nullopt;
  // The exit code is not looked at: when reg runs but reports an error, the result depends on
  // whether reg_query_value finds the value in the output.
  return reg_query_value(utf8::to_lossy(run->out), name);
}

// Hands over the functions without calling them, so making the struct starts no reg.exe; the cost
// falls on whoever calls operating_system.
SystemSources platform_system_sources() {
  return SystemSources{
      .computer_name = computer_name,
      .operating_system = operating_system,
      .architecture = architecture,
      .processors = processors,
      .memory_bytes = memory_bytes,
      .monitors = list_monitors,
  };
}

std::string_view system_requirements() {
  return "Windows 10 or 11, 64-bit. The Corvane service needs administrator rights to install. TCP port 24850 must "
         "be allowed through the firewall on the server.";
}

}  // namespace corvane::settings
