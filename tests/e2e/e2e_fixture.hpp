// Base of the end-to-end cases that start corvane processes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "harness/gtest_end_problems.hpp"
#include "harness/rig.hpp"

namespace corvane::e2e {

// The result of `corvane send` (or another command) as "exit code: output".
inline std::string outcome(const RunResult& r) {
  return std::to_string(r.exit_code()) + ": " + (r.exit_code() == 0 ? r.out : r.err);
}

class TwoMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = program_missing()) FAIL() << *why;
  }
  void TearDown() override {
    // Every process of the rig is stopped and its end checked before its files are kept.
    if (rig_) {
      for (const auto& problem : rig_->finish()) ADD_FAILURE() << problem << "\n" << rig_->report();
    }
    if (rig_ && HasFailure()) {
      rig_->keep_files();
      std::cerr << "logs and configurations kept in " << rig_->root.path() << "\n";
    }
  }
  Rig& make_rig(RigOptions options = {}) {
    rig_ = std::make_unique<Rig>(options);
    return *rig_;
  }

 private:
  std::unique_ptr<Rig> rig_;
};

}  // namespace corvane::e2e
