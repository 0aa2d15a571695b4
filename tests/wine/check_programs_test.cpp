// The Windows build's own check programs under Wine (the platform backend, the program
// shell, file transfer and the control port, the settings program's system parts and
// its update check): each prints one "PASS what" or "FAIL what" line per check and
// "ALL PASSED" at its end, and its exit code is the number of failures. They run one
// after the other in one Wine, on its display, each from a folder of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <sstream>

#include "shared_wine.hpp"

namespace corvane::wine {
namespace {

namespace fs = std::filesystem;

struct CheckProgram {
  const char* exe;
  const char* what;
};

const CheckProgram PROGRAMS[] = {
    {"corvane_platform_wintest.exe", "the Win32 backend's smoke test"},
    {"corvane_app_wintest.exe", "program shell"},
    {"corvane_services_wintest.exe", "file transfer and control port"},
    {"corvane_settings_wintest.exe", "settings program"},
    {"corvane_settings_system_wintest.exe", "settings system information and diagnostics report"},
    {"corvane_settings_update_wintest.exe", "update check and installer download"},
};

void PrintTo(const CheckProgram& program, std::ostream* os) { *os << program.exe; }

// The lines of `text` without their carriage returns.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// One Wine for the whole table, as a session runs one program after the other.
class WindowsChecks : public SharedWine<WindowsChecks, ::testing::TestWithParam<CheckProgram>> {
 protected:
  WindowsChecks() : SharedWine("corvane-wine-checks") {}
};

TEST_P(WindowsChecks, AllPass) {
  const CheckProgram& program = GetParam();
  const fs::path exe = wine->windows_test_bin() / program.exe;
  ASSERT_TRUE(fs::exists(exe)) << exe << " is missing";
  const fs::path folder = scratch->path() / fs::path(program.exe).stem();
  fs::create_directories(folder);
  const RunResult r = wine->run(exe, {}, std::chrono::seconds(180), {.cwd = folder, .env = {}});
  bool all_passed = false;
  for (const std::string& line : lines_of(r.out)) {
    if (line.starts_with("PASS") || line.starts_with("FAIL") || line.starts_with("SKIP"))
      std::printf("%s\n", line.c_str());
    if (line.starts_with("ALL PASSED")) all_passed = true;
  }
  std::fflush(stdout);
  EXPECT_EQ(r.exit_code(), 0) << "the " << program.what << " checks failed\n" << describe(r);
  EXPECT_TRUE(all_passed) << "the " << program.what << " checks did not reach their end\n" << describe(r);
}

std::string program_name(const ::testing::TestParamInfo<CheckProgram>& info) {
  return fs::path(info.param.exe).stem().string();
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsChecks, ::testing::ValuesIn(PROGRAMS), program_name);

}  // namespace
}  // namespace corvane::wine
