// The body of every bench program's main(): runs the bench and turns an escaping
// exception into a message on stderr and exit code 1.
#pragma once

#include <cstdio>
#include <exception>

namespace corvane::bench {

template <class Run>
int guarded_main(const char* name, Run run) {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s failed: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace corvane::bench
