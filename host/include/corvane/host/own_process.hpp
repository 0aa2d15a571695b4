// The running process as the system knows it. posix_own_process.cpp and
// win32_own_process.cpp are the two systems' halves.
#pragma once

#include <cstdint>

namespace corvane {

// The process's id (getpid; GetCurrentProcessId).
std::uint32_t own_process_id();

}  // namespace corvane
