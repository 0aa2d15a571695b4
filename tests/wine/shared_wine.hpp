// One Wine for all the tests of a suite, as a session keeps Wine running from one
// program to the next: the suite's first test starts it, so that a missing program or
// prefix fails that test with the reason, and it ends with the suite.
//
// A fixture derives from SharedWine<itself> (each suite has a Wine of its own; `Base`
// is ::testing::Test or a ::testing::TestWithParam), names its scratch folder in its
// constructor and, when it has a SetUp of its own, calls this one first.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "wine_fixture.hpp"

namespace corvane::wine {

template <typename Suite, typename Base = ::testing::Test>
class SharedWine : public Base {
 protected:
  // `scratch_name`: the prefix of the suite's temporary folder ("corvane-wine-...").
  explicit SharedWine(std::string scratch_name) : scratch_name_(std::move(scratch_name)) {}

  static void TearDownTestSuite() {
    wine.reset();
    scratch.reset();
  }

  void SetUp() override {
    if (!wine) {
      scratch = std::make_unique<testing::TempDir>(scratch_name_);
      wine = std::make_unique<Wine>(scratch->path());
    }
  }

  static inline std::unique_ptr<testing::TempDir> scratch;
  static inline std::unique_ptr<Wine> wine;

 private:
  std::string scratch_name_;
};

}  // namespace corvane::wine
