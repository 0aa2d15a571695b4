// The outcome lines of the Windows check programs: one "PASS what"
// or "FAIL what" line per check, then "ALL PASSED" (or "N FAILED"); the exit code is
// the number of failures, capped at 100.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

namespace corvane::wincheck {

inline int failures = 0;

inline void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// The closing line; the value for main to return.
inline int finish() {
  if (failures == 0) {
    std::printf("ALL PASSED\n");
  } else {
    std::printf("%d FAILED\n", failures);
  }
  std::fflush(stdout);
  return std::min(failures, 100);
}

}  // namespace corvane::wincheck
