// This computer's real facts on Linux, checked against independent system tools, and
// the desktop folder as xdg-user-dir names it.
#include "system/platform_sources.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "corvane/testing/xvfb.hpp"
#include "process/run_process.hpp"
#include "scoped_env.hpp"
#include "system/desktop_folder.hpp"

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::Xvfb;
using testing::ScopedEnv;

// The standard output of a system tool, without its final line feed.
std::string tool(const std::string& name, const std::vector<std::string>& args) {
  const auto program = find_program(name);
  EXPECT_TRUE(program) << name << " is not installed";
  // EXPECT_TRUE records a failure and carries on, so the function must leave before it
  // dereferences an empty program; the bracketed text then turns up in the caller's comparison.
  if (!program) return "<" + name + " missing>";
  auto run = run_process(*program, args);
  EXPECT_TRUE(run && run->exit_code == 0) << name;
  if (!run) return "<" + name + " failed>";
  // The rows hold bare values while the tools end theirs with a line feed. The loop drops every
  // trailing one, and its empty check keeps back() off an empty string.
  std::string out = run->out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The first row with the key wins. A missing row yields a text naming the key, so a failed
// comparison tells which fact was absent.
std::string row(const std::vector<SystemInfoRow>& rows, std::string_view key) {
  for (const auto& r : rows)
    if (r.key == key) return r.value;
  return "<no row " + std::string(key) + ">";
}

TEST(PlatformSources, RealFactsOfThisComputer) {
  Xvfb x(7680, 2160);
  // Each size is pixels/millimetres, followed by the offset. The two 3840-pixel halves fill the
  // 7680-pixel screen; the only output goes to LEFT, so RIGHT is defined with none.
  ASSERT_EQ(x.run({"xrandr", "--setmonitor", "LEFT", "3840/600x2160/340+0+0", "screen"}), 0);
  ASSERT_EQ(x.run({"xrandr", "--setmonitor", "RIGHT", "3840/600x2160/340+3840+0", "none"}), 0);
  ScopedEnv env;
  env.set("DISPLAY", x.name());

  const Paths paths{"/c/corvane.toml", "/d/identity", "/d/corvane.log", {}, false};
  const auto rows = collect_system_info(paths, "Server", "desk", "fp", "", platform_system_sources());
  // No output is primary: the monitor at the origin counts as the primary one.
  EXPECT_EQ(row(rows, "Monitors"), "3840x2160 at (0, 0), primary; 3840x2160 at (3840, 0)");
  EXPECT_EQ(row(rows, "Processors"), tool("getconf", {"_NPROCESSORS_ONLN"}));
  EXPECT_EQ(row(rows, "Architecture"), tool("uname", {"-m"}));
  // MemTotal counts units of 1024 bytes, and the row divides by 2^30: 16777216 becomes "16.0 GB".
  EXPECT_EQ(row(rows, "Memory"),
            tool("awk", {"/^MemTotal:/ { printf \"%.1f GB\", $2 * 1024 / 1073741824 }", "/proc/meminfo"}));
  // os-release uses shell syntax, so sourcing it removes the quotes around the name as its readers
  // are meant to.
  const std::string pretty = tool("sh", {"-c", ". /etc/os-release && printf %s \"$PRETTY_NAME\""});
  EXPECT_EQ(row(rows, "Operating system"), pretty + " (kernel " + tool("uname", {"-r"}) + ")");

  // Without a display the row is still present and says so in words.
  env.set("DISPLAY", std::nullopt);
  EXPECT_EQ(row(collect_system_info(paths, "Server", "desk", "fp", "", platform_system_sources()), "Monitors"),
            "not available");
}

TEST(DesktopFolder, TheFolderXdgUserDirNamesElseDesktopInHome) {
  ASSERT_TRUE(find_program("xdg-user-dir")) << "xdg-user-dir (package xdg-user-dirs) is not installed";
  TempDir home("corvane-home");
  ScopedEnv env;
  // Both variables point into the temporary folder, because xdg-user-dir reads its configuration
  // through them and would otherwise answer with the desktop of whoever runs the test.
  env.set("HOME", home.path().string());
  env.set("XDG_CONFIG_HOME", (home.path() / "config").string());

  // No user-dirs.dirs and no ~/Desktop: xdg-user-dir answers the home folder, which
  // is not a desktop.
  EXPECT_EQ(desktop_folder(), std::nullopt);
  fs::create_directories(home.path() / "Desktop");
  EXPECT_EQ(desktop_folder(), home.path() / "Desktop");

  // A configured desktop folder wins once it exists.
  fs::create_directories(home.path() / "config");
  ASSERT_FALSE(write_whole_file(home.path() / "config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
  // The configured folder does not exist yet, so the existing ~/Desktop is still the answer.
  EXPECT_EQ(desktop_folder(), home.path() / "Desktop");
  fs::create_directories(home.path() / "Schreibtisch");
  EXPECT_EQ(desktop_folder(), home.path() / "Schreibtisch");
}

TEST(DesktopFolder, LinuxRule) {
  TempDir home("corvane-home");
  const fs::path h = home.path();
  fs::create_directories(h / "Arbeitsfläche");
  const std::string named = (h / "Arbeitsfläche").string() + "\n";
  EXPECT_EQ(xdg_desktop_folder(named, h), h / "Arbeitsfläche");
  EXPECT_EQ(xdg_desktop_folder(named, std::nullopt), h / "Arbeitsfläche");
  // The home folder itself and a relative name are both refused. ~/Desktop is created only further
  // down, so that these refusals show as no folder instead of being hidden by the fallback.
  EXPECT_EQ(xdg_desktop_folder(h.string() + "\n", h), std::nullopt);
  EXPECT_EQ(xdg_desktop_folder("Desktop\n", h), std::nullopt);
  EXPECT_EQ(xdg_desktop_folder((h / "missing").string(), h), std::nullopt);
  fs::create_directories(h / "Desktop");
  EXPECT_EQ(xdg_desktop_folder(std::nullopt, h), h / "Desktop");
  // With ~/Desktop present, a named folder that is missing falls back to it; a relative home gives
  // no fallback at all.
  EXPECT_EQ(xdg_desktop_folder((h / "missing").string(), h), h / "Desktop");
  EXPECT_EQ(xdg_desktop_folder(std::nullopt, fs::path("relative")), std::nullopt);
}

}  // namespace
}  // namespace corvane::settings
