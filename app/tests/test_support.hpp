// Helpers shared by the app tests: environment overrides, file reads and writes,
// and running the corvane executable.
#pragma once

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "corvane/testing/files.hpp"
#include "corvane/testing/process.hpp"
#include "corvane/testing/scoped_env.hpp"
#include "corvane/testing/temp_dir.hpp"

namespace corvane::test {

using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// Runs `argv` (argv[0] looked up in PATH) to its end, killed after `timeout`.
inline testing::RunResult run_program_argv(std::vector<std::string> argv,
                                           std::chrono::seconds timeout = std::chrono::seconds(30)) {
  testing::TempDir dir;
  testing::ProcessOptions options;
  options.argv = std::move(argv);
  return testing::run_program(options, timeout, dir.path());
}

// Runs the corvane executable with `args` (environment: the test's own) to its end,
// killed after `timeout`.
inline testing::RunResult run_corvane(const std::vector<std::string>& args,
                                      std::chrono::seconds timeout = std::chrono::seconds(30)) {
  std::vector<std::string> argv = {CORVANE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program_argv(std::move(argv), timeout);
}

}  // namespace corvane::test
