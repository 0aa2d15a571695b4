// Replaces the global operator new/delete of the test binary to record request sizes.
#include "corvane/testing/allocation_probe.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Thread-local, so a ThisThread probe counts only requests made on its own thread and must be read
// and destroyed there.
thread_local bool armed = false;
thread_local std::size_t largest_request = 0;
std::atomic<bool> armed_everywhere{false};
std::atomic<std::size_t> largest_anywhere{0};

// The size is recorded before malloc runs, so a request that fails still counts.
void* allocate(std::size_t n) noexcept {
  if (armed && n > largest_request) largest_request = n;
  if (armed_everywhere.load(std::memory_order_relaxed)) {
    std::size_t seen = largest_anywhere.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so a larger value from another thread is kept: with n 300,
    // if 500 gets in first, the loop ends.
    while (n > seen && !largest_anywhere.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
  }
  // malloc(0) may return null, which operator new would report as bad_alloc.
  return std::malloc(n ? n : 1);
}

}  // namespace

namespace corvane::testing {

AllocationProbe::AllocationProbe(Scope scope) : scope_(scope) {
  if (scope_ == Scope::ThisThread) {
    largest_request = 0;
    armed = true;
  } else {
    largest_anywhere = 0;
    armed_everywhere = true;
  }
}
AllocationProbe::~AllocationProbe() {
  if (scope_ == Scope::ThisThread)
    armed = false;
  else
    armed_everywhere = false;
}
std::size_t AllocationProbe::largest() const {
  return scope_ == Scope::ThisThread ? largest_request : largest_anywhere.load();
}

}  // namespace corvane::testing

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
// Frees what allocate() took from malloc; the default array forms forward to these operators.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
