// Replaces the global operator new/delete of the test binary to record request sizes.
#include "allocation_probe.hpp"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so requests of other threads do not disturb a measurement. Probes on one thread
// share both variables: keep one alive at a time.
thread_local bool armed = false;
thread_local std::size_t largest_request = 0;

void* allocate(std::size_t n) noexcept {
  if (armed && n > largest_request) largest_request = n;
  // malloc(0) may return null, which operator new would take for a failure.
  return std::malloc(n ? n : 1);
}

}  // namespace

namespace corvane::test {

AllocationProbe::AllocationProbe() {
  largest_request = 0;
  armed = true;
}
AllocationProbe::~AllocationProbe() { armed = false; }
std::size_t AllocationProbe::largest() const { return largest_request; }

}  // namespace corvane::test

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
// Memory comes from malloc above, so each replaced delete must use free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
