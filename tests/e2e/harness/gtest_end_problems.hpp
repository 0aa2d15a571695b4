// For a GoogleTest program that starts corvane processes: a process whose end was
// not as expected (corvane_process.hpp) fails the running test. Include it once in
// such a program; it takes effect as the program starts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "harness/corvane_process.hpp"

namespace corvane::e2e {

inline const bool end_problems_fail_the_test = [] {
  report_end_problems_with([](const std::string& problem) { ADD_FAILURE() << problem; });
  return true;
}();

}  // namespace corvane::e2e
