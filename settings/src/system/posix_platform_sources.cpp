// This computer's facts on Linux: os-release, uname, sysconf and /proc/meminfo.
#include <sys/utsname.h>
#include <unistd.h>

#include "corvane/core/file_io.hpp"
#include "corvane/platform/monitors.hpp"
#include "corvane/proto/utf8.hpp"
#include "system/computer_name.hpp"
#include "system/os_facts.hpp"
#include "system/platform_sources.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;
namespace {

PlatformResult<std::vector<Monitor>> list_monitors() { return make_monitor_source()->list_monitors(); }

std::optional<std::string> read_text(const fs::path& path) {
  auto text = read_whole_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string operating_system() {
  std::optional<std::string> pretty;
  // The second file is tried only when the first cannot be read. A readable file ends the search
  // even if it gives no pretty name.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (auto text = read_text(file)) {
      pretty = os_release_pretty_name(utf8::to_lossy(*text));
      break;
    }
  }
  std::optional<std::string> kernel;
  // uname returns 0 on success; otherwise kernel stays empty and the text is made from the name
  // alone.
  if (struct utsname u{}; uname(&u) == 0) kernel = utf8::to_lossy(u.release);
  return linux_version_text(pretty, kernel);
}

unsigned processors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which the cast would turn into a huge count. Such results become
  // 0, which collect_system_info shows as "unknown".
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

std::optional<std::uint64_t> memory_bytes() {
  auto text = read_text("/proc/meminfo");
  if (!text) return std::nullopt;
  return meminfo_total_bytes(*text);
}

std::string architecture() {
  struct utsname u {};
  // An empty machine name counts as a failure too, so the Architecture row is not left blank.
  if (uname(&u) != 0 || u.machine[0] == '\0') return "unknown";
  return utf8::to_lossy(u.machine);
}

}  // namespace

// Stores the functions, not their results: nothing is read until a member is called, and a later
// call of processors or memory_bytes asks the system again.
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
  return "Linux with an X11 session, 64-bit; Wayland sessions are not supported. A client's X server needs the "
         "XTEST extension. TCP port 24850 must be allowed through the firewall on the server.";
}

}  // namespace corvane::settings
