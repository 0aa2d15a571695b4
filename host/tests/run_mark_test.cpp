#include "corvane/host/run_mark.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::write_file;
using testing::TempDir;

const std::string OWN_ID = std::to_string(::getpid());

// Without a forced data folder, the mark is corvane.pid in the per-user data folder,
// where the settings program looks for it.
TEST(RunMark, LivesInThePerUserDataFolder) {
  TempDir home;
  ScopedEnv h("HOME", home.path().string());
  ScopedEnv d("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(run_mark_file(), home.path() / ".local/share/corvane/corvane.pid");
}

// The lock, not the file, says that a program runs: a file nobody holds (left by a
// program that crashed) says nothing, and a claim takes it over with its own id.
TEST(RunMark, HeldWhileTheMarkLivesAndOnlyThen) {
  TempDir dir;
  const fs::path file = dir.path() / "data" / "corvane.pid";
  EXPECT_FALSE(mark_holder(file)) << "no file";
  for (const char* left_behind : {"", "1234567890\n"}) {
    SCOPED_TRACE(left_behind);
    if (*left_behind != '\0') write_file(file, left_behind);
    EXPECT_FALSE(mark_holder(file));
    {
      auto mark = RunMark::claim(file);  // makes the missing folder the first time
      ASSERT_TRUE(mark) << mark.error().message();
      EXPECT_EQ(read_file(file), OWN_ID + "\n");
      const auto holder = mark_holder(file);
      ASSERT_TRUE(holder);
      EXPECT_EQ(holder->process_id, static_cast<std::uint32_t>(::getpid()));
    }
    EXPECT_FALSE(mark_holder(file)) << "released with the mark";
  }
}

// A second program with the same data folder leaves the mark and its file alone.
TEST(RunMark, ASecondClaimNamesTheHolder) {
  TempDir dir;
  const fs::path file = dir.path() / "corvane.pid";
  auto first = RunMark::claim(file);
  ASSERT_TRUE(first) << first.error().message();
  auto second = RunMark::claim(file);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "another corvane runs with this data folder (process " + OWN_ID + ")");
  EXPECT_EQ(read_file(file), OWN_ID + "\n");
  EXPECT_TRUE(mark_holder(file));
}

// What is not a mark file is never taken for one: a held file that names no process
// still counts as held; a folder or a link in its place is no mark and cannot be claimed.
TEST(RunMark, OnlyARegularFileIsAMark) {
  TempDir dir;
  const fs::path file = dir.path() / "corvane.pid";
  {
    auto mark = RunMark::claim(file);
    ASSERT_TRUE(mark);
    write_file(file, "not a number\n");
    const auto holder = mark_holder(file);
    ASSERT_TRUE(holder);
    EXPECT_FALSE(holder->process_id);
  }
  const fs::path folder = dir.path() / "folder.pid";
  fs::create_directories(folder);
  EXPECT_FALSE(mark_holder(folder));
  EXPECT_FALSE(RunMark::claim(folder));
  const fs::path link = dir.path() / "link.pid";
  fs::create_symlink(file, link);
  EXPECT_FALSE(RunMark::claim(link)) << "a link is not followed";
  const fs::path under_a_file = file / "corvane.pid";
  EXPECT_FALSE(RunMark::claim(under_a_file));
}

}  // namespace
}  // namespace corvane
