/*
 * Checks how monitor lists become readable text, how a machine's entry in the shared state is
 * updated, and how that state reaches disk. The update tests apply calls in sequence to one
 * ScreensState, so each expectation depends on the calls before it. The file test fills a state
 * the same way and compares the bytes on disk with write_screens_json of that state.
 */
#include "server/status_file.hpp"
#include "common/screens_text.hpp"

#include <gtest/gtest.h>

#include "role_test_support.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

Monitor mon(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool primary = false) {
  return Monitor{"M", {x, y, w, h}, primary};
}

TEST(DescribeScreens, ListsSizesPositionsAndThePrimary) {
  EXPECT_EQ(describe_screens({}), "no monitors");
  EXPECT_EQ(describe_screens({mon(0, 0, 1920, 1080, true)}), "1920x1080 at (0,0) primary");
  // The primary monitor is last here, so the text follows list order. Negative positions keep
  // their sign.
  EXPECT_EQ(describe_screens({mon(-1280, -24, 1280, 1024), mon(0, 0, 2560, 1440, true)}),
            "1280x1024 at (-1280,-24), 2560x1440 at (0,0) primary");
}

TEST(SetMachineStatus, AnEmptyListNeverReplacesAKnownOne) {
  ScreensState state;
  const std::vector<Monitor> one{mon(0, 0, 800, 600)};
  set_machine_status(state, "laptop", true, std::nullopt);
  EXPECT_EQ(state.machines.at("laptop"), (MachineScreens{true, {}}));
  set_machine_status(state, "laptop", true, one);
  EXPECT_EQ(state.machines.at("laptop"), (MachineScreens{true, one}));
  // An empty list counts as no news, just like nullopt: the known monitor stays.
  set_machine_status(state, "laptop", true, std::vector<Monitor>{});
  EXPECT_EQ(state.machines.at("laptop"), (MachineScreens{true, one}));
  set_machine_status(state, "laptop", false, std::nullopt);
  EXPECT_EQ(state.machines.at("laptop"), (MachineScreens{false, one}));
  const std::vector<Monitor> two{mon(0, 0, 1024, 768), mon(1024, 0, 1024, 768)};
  // A non-empty list replaces the old one whole: two monitors result, not three.
  set_machine_status(state, "laptop", true, two);
  EXPECT_EQ(state.machines.at("laptop"), (MachineScreens{true, two}));
  EXPECT_EQ(state.machines.size(), 1u);
}

TEST(WriteStatusFile, WritesTheWholeFileAndOnlyLogsAFailure) {
  testing::TempDir dir;
  testing::LogCapture logs;
  ScreensState state;
  set_machine_status(state, "desk", true, std::vector<Monitor>{mon(0, 0, 1920, 1080, true)});
  const auto path = dir.path() / "screens.json";
  write_status_file(path, state);
  EXPECT_EQ(test::read_file(path), write_screens_json(state));

  // The parent folder does not exist, so the open fails; the call still returns normally and
  // leaves one debug line.
  const auto missing = dir.path() / "no-such-folder" / "screens.json";
  write_status_file(missing, state);
  EXPECT_TRUE(logs.has("debug cannot write " + missing.string() + ": No such file or directory (os error 2)"))
      << logs.dump();
}

}  // namespace
}  // namespace corvane
