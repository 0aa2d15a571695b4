// Watches the heap requests of the current thread while a probe is alive.
#pragma once

#include <cstddef>

namespace corvane::test {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // The largest single request made through operator new since construction.
  std::size_t largest() const;
};

}  // namespace corvane::test
