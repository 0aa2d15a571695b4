/*
 * Lowers the calling thread to just below normal priority, ignoring failure.
 */
#include "corvane/core/thread_priority.hpp"

#include <windows.h>

namespace corvane {

void lower_this_thread_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace corvane
