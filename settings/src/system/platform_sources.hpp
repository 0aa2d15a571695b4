// This computer's facts for the system information rows.
//
// Windows: the version values from the registry through %SystemRoot%\System32\reg.exe
// (`reg query`), GetSystemInfo, GlobalMemoryStatusEx, the monitors of the platform
// layer, architecture "x86_64".
// Linux: PRETTY_NAME of /etc/os-release (else /usr/lib/os-release) with the kernel
// release of uname, as "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)"; the
// online processors; MemTotal of /proc/meminfo; the X11 monitors; uname's machine.
// Both: computer_name(). Each system's in posix_platform_sources.cpp and
// win32_platform_sources.cpp.
#pragma once

#include <string_view>

#include "system/system_info.hpp"

namespace corvane::settings {

SystemSources platform_system_sources();

// What the program needs of this system, as the System Information tab says it.
std::string_view system_requirements();

}  // namespace corvane::settings
