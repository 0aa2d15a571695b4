// Helpers of the host tests: environment overrides, file reads and writes.
#pragma once

#include "corvane/testing/files.hpp"
#include "corvane/testing/scoped_env.hpp"
#include "corvane/testing/temp_dir.hpp"

namespace corvane::test {

using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

}  // namespace corvane::test
