/*
 * Calls lower_this_thread_priority() in a short-lived thread and compares priorities inside and
 * outside it, by thread priority on Windows and by nice value elsewhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "corvane/core/thread_priority.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvane {
namespace {

#ifndef _WIN32
int nice_of_this_thread() {
  // -1 is also a valid nice value, so only errno tells a failure, and it must be cleared first.
  errno = 0;
  const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  EXPECT_EQ(errno, 0);
  return n;
}
#endif

// The lowered thread runs below the others; the thread that started it keeps its priority.
TEST(ThreadPriority, LowersTheCallingThreadOnly) {
#ifdef _WIN32
  const int before = GetThreadPriority(GetCurrentThread());
  int lowered = 0;
  std::thread([&] {
    lower_this_thread_priority();
    lowered = GetThreadPriority(GetCurrentThread());
  }).join();
  // A smaller number means less priority here; nice values run the other way.
  EXPECT_LT(lowered, before);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), before);
#else
  const int before = nice_of_this_thread();
  int lowered = 0;
  std::thread([&] {
    lower_this_thread_priority();
    lowered = nice_of_this_thread();
  }).join();
  // 19 is the highest nice value, so the step is cut short there.
  EXPECT_EQ(lowered, std::min(19, before + BACKGROUND_NICE_STEP));
  EXPECT_EQ(nice_of_this_thread(), before);
#endif
}

}  // namespace
}  // namespace corvane
