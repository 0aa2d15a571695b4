// Two machines on one computer: "the Linux side" (the Linux corvane on a private Xvfb
// display) and "the Wine side" (corvane.exe in the Wine prefix, on Wine's own display),
// each with a data folder of its own, paired over TLS on 127.0.0.1 by their
// fingerprints. Logs and folders live in one temporary folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/corvane_process.hpp"
#include "harness/gtest_end_problems.hpp"
#include "harness/log_watch.hpp"
#include "harness/support.hpp"
#include "wine_fixture.hpp"

namespace corvane::wine {

class Machines {
 public:
  static constexpr std::chrono::milliseconds WAIT = std::chrono::seconds(30);

  // Starts Wine (ending the prefix's processes first) and the Linux side's display.
  void start_machines();

  // Every log of both sides, for failure messages.
  std::string report() const;

  // `corvane fingerprint` of a Linux data folder, and of the Wine side's.
  std::string linux_fingerprint(const std::filesystem::path& dir);
  std::string wine_fingerprint();

  // The Linux corvane under test (CORVANE_BIN); throws when it is missing.
  static std::string e2e_program();
  std::vector<std::pair<std::string, std::optional<std::string>>> linux_env() const;
  // `corvane --data-dir DIR run` on the Linux display, output in NAME.out and NAME.err;
  // how it ends is checked (asked to stop with SIGTERM).
  e2e::CorvaneProcess start_linux(const std::filesystem::path& dir, const std::string& name);
  // `corvane.exe --data-dir WINE_DIR run` in Wine, output in wine.out and wine.err;
  // how it ends is checked (asked to stop with SIGINT, which Wine hands to the
  // program as Ctrl+C).
  e2e::CorvaneProcess start_wine_corvane();

  // Waits for a line whose message contains `needle` in one program's output.
  e2e::Hit expect(const e2e::LogFile& log, const std::string& needle, std::size_t from = 0);

  // Configurations: a server whose right edge leads to `peer`, and a client of the server.
  std::string server_toml(const std::string& self, const std::string& peer, const std::string& peer_fp) const;
  std::string client_toml(const std::string& self, const std::string& server_fp) const;

  testing::TempDir root{"corvane-wine-interop"};
  std::unique_ptr<Wine> wine;
  std::unique_ptr<testing::Xvfb> linux_display;
  std::unique_ptr<testing::XDriver> on_linux, on_wine;
  std::filesystem::path linux_dir = root.path() / "desk";
  std::filesystem::path wine_dir = root.path() / "winbox";
  int port = 0;
  e2e::LogFile linux_log{root.path() / "linux.out"};
  e2e::LogFile wine_log{root.path() / "wine.out"};
};

}  // namespace corvane::wine
