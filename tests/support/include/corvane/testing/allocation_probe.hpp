// Watches heap requests while a probe is alive. Linking the library
// corvane_allocation_probe replaces the binary's global operator new/delete.
#pragma once

#include <cstddef>

namespace corvane::testing {

class AllocationProbe {
 public:
  enum class Scope { ThisThread, AllThreads };

  explicit AllocationProbe(Scope scope = Scope::ThisThread);
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // The largest single request made through operator new since construction (on
  // this thread, or on any thread with Scope::AllThreads).
  std::size_t largest() const;

 private:
  Scope scope_;
};

}  // namespace corvane::testing
