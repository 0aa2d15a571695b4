// Where a loop that serves several sources starts polling, drawn afresh each pass so
// that no source always wins when several are ready.
#pragma once

#include <random>

namespace corvane {

inline unsigned random_start(unsigned n) {
  thread_local std::minstd_rand rng{std::random_device{}()};
  return static_cast<unsigned>(rng() % n);
}

}  // namespace corvane
