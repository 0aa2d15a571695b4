// Wine for the checks of the Windows build: corvane.exe and the probe program run in the
// Wine prefix named by WINEPREFIX, on a private Xvfb display. The prefix's Wine
// processes are ended (wineserver -k) when the fixture starts and when it ends, so one
// test has the prefix to itself.
//
// Wine ends its service manager, and with it every service, a moment after the last
// ordinary process of the prefix has ended (a service's own children do not count), so
// the fixture keeps one ordinary process running for its whole life, as a signed-in
// desktop is on Windows.
//
// Set by scripts/test-steps/30-windows.sh: WINEPREFIX (a prefix of its own, created),
// CORVANE_WIN_EXE (corvane.exe in the Windows build's bin/, with the programs a user
// installs) and CORVANE_WINE_PROBE (corvane_wine_probe.exe in its tests/bin/, with the
// check programs and the tests' builds). A missing one fails the test.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/support.hpp"

namespace corvane::wine {

using namespace std::chrono_literals;
using testing::Process;
using testing::RunResult;

class Wine {
 public:
  // Throws std::runtime_error naming what is missing.
  explicit Wine(const std::filesystem::path& scratch);
  ~Wine();
  Wine(const Wine&) = delete;
  Wine& operator=(const Wine&) = delete;

  const std::filesystem::path& prefix() const { return prefix_; }
  const std::filesystem::path& corvane_exe() const { return corvane_; }
  const std::filesystem::path& probe_exe() const { return probe_; }
  // The programs a user installs: the folder of corvane.exe.
  std::filesystem::path windows_bin() const { return corvane_.parent_path(); }
  // The Windows build's check programs and the tests' builds: the probe's folder.
  std::filesystem::path windows_test_bin() const { return probe_.parent_path(); }
  const testing::Xvfb& display() const { return *display_; }
  // C: of the prefix on this side.
  std::filesystem::path drive_c() const { return prefix_ / "drive_c"; }

  // Where a Wine program starts and what it gets on top of the fixture's environment.
  struct Launch {
    std::filesystem::path cwd;  // empty: this process's folder
    std::vector<std::pair<std::string, std::string>> env;
  };

  // Runs `wine program args...` to its end (killed after `timeout`), outputs in files.
  RunResult run(const std::filesystem::path& program, const std::vector<std::string>& args,
                std::chrono::milliseconds timeout = 60s, const Launch& launch = {}) const;
  RunResult corvane(const std::vector<std::string>& args, std::chrono::milliseconds timeout = 60s,
                    const Launch& launch = {}) const {
    return run(corvane_, args, timeout, launch);
  }
  // Starts `wine program args...` in the background with its outputs in `out` and `err`.
  Process start(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& out, const std::filesystem::path& err, const Launch& launch = {}) const;

  // Ends every Wine process of the prefix and starts the keeper again.
  void restart();

 private:
  testing::ProcessOptions options(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const Launch& launch) const;
  void kill_all() const;

  std::filesystem::path scratch_, prefix_, corvane_, probe_;
  std::unique_ptr<testing::Xvfb> display_;
  Process keeper_;
};

// A path of this side as Wine's Z: drive shows it ("/tmp/a b" -> "Z:\tmp\a b").
std::string windows_path(const std::filesystem::path& path);

// Seconds since the epoch of a log line's time ("2026-01-05T09:12:03.481220Z").
double log_time_seconds(const std::string& time);

// A failure text with the standard output and error of a run.
std::string describe(const RunResult& r);

}  // namespace corvane::wine
