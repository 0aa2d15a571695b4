/*
 * Supplies the system information sources for the platform being built: system calls for
 * processors and memory on Windows, and uname, sysconf and text files elsewhere. Both branches
 * define functions of the same names, so the table at the end is written once. Raw texts go
 * through the parsers of os_facts, and a fact that cannot be had becomes nothing, 0 or a fallback
 * word.
 */
#include "system/platform_sources.hpp"

#include "corvane/core/file_io.hpp"
#include "corvane/platform/monitors.hpp"
#include "corvane/proto/utf8.hpp"
#include "system/computer_name.hpp"
#include "system/os_facts.hpp"

#ifdef _WIN32
#include <windows.h>

#include "paths/win32_folders.hpp"
#include "process/run_process.hpp"
#else
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

PlatformResult<std::vector<Monitor>> list_monitors() { return make_monitor_source()->list_monitors(); }

#ifdef _WIN32

// Asks for up to three values, and each one runs reg.exe once.
std::string operating_system() { return windows_version_text(read_registry_string); }

unsigned processors() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

std::optional<std::uint64_t> memory_bytes() {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless the structure's size is filled in before the call.
  status.dwLength = sizeof(status);  // 64 bytes
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullTotalPhys;
}

std::string architecture() { return "x86_64"; }

#else

std::optional<std::string> read_text(const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string operating_system() {
  std::optional<std::string> pretty;
  // /etc/os-release has precedence and /usr/lib/os-release is its fallback. The first readable
  // file ends the search even if it has no PRETTY_NAME.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (auto text = read_text(file)) {
      pretty = os_release_pretty_name(utf8::to_lossy(*text));
      break;
    }
  }
  std::optional<std::string> kernel;
  if (struct utsname u{}; uname(&u) == 0) kernel = utf8::to_lossy(u.release);
  return linux_version_text(pretty, kernel);
}

unsigned processors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when it cannot tell. The cast would turn that into a huge count, so 0
  // stands for unknown.
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

std::optional<std::uint64_t> memory_bytes() {
  auto text = read_text("/proc/meminfo");
  if (!text) return std::nullopt;
  return meminfo_total_bytes(*text);
}

std::string architecture() {
  struct utsname u {};
  // An empty machine name is treated like a failed call, so the row is not left blank.
  if (uname(&u) != 0 || u.machine[0] == '\0') return "unknown";
  return utf8::to_lossy(u.machine);
}

#endif

}  // namespace

#ifdef _WIN32
std::optional<std::string> read_registry_string(std::string_view name) {
  const auto folder = system_folder();
  if (!folder) return std::nullopt;
  // reg.exe is named by its full path in the system folder, not looked up by its bare name.
  auto run = run_process(*folder / L"reg.exe", {"query", std::string(WINDOWS_VERSION_KEY), "/v", std::string(name)});
  if (!run) return std::nullopt;
  return reg_query_value(utf8::to_lossy(run->out), name);
}
#endif

SystemSources platform_system_sources() {
  // Stores the functions without calling them, so nothing is queried until a source is used.
  return SystemSources{
      .computer_name = computer_name,
      .operating_system = operating_system,
      .architecture = architecture,
      .processors = processors,
      .memory_bytes = memory_bytes,
      .monitors = list_monitors,
  };
}

}  // namespace corvane::settings
