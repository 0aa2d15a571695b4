/*
 * Gives the id of the running process as a 32-bit number.
 */
#include <windows.h>

#include "corvane/host/own_process.hpp"

namespace corvane {

std::uint32_t own_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

}  // namespace corvane
