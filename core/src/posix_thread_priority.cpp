#include "corvane/core/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvane {

void lower_this_thread_priority() {
  // On Linux a thread's id names that thread alone to getpriority/setpriority.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, tid);
  if (now == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, tid, std::min(19, now + BACKGROUND_NICE_STEP));
}

}  // namespace corvane
