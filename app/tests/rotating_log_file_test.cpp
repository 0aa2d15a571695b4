/*
 * Checks a size-limited log on real files: opening, appending, rotating and failing to rotate. The
 * tests feed lines to an opened log through write_all, some force a rotation with rotate_log, and
 * then they compare the folder with what was written. Rotation makes the current file number 1 and
 * shifts the older ones up, as far as number 4. Two tests move the log's folder away while the log
 * is open, so that rotation fails although the open file can still be written.
 */
#include "logging/rotating_log_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

#include <fmt/format.h>

#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class RotatingLogFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  testing::TempDir tmp_;
  // Declared after tmp_, whose path it reads, because members are initialised in order. With
  // TMPDIR apart from dir_, stray temporary files stay out of the folder under test.
  test::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  fs::path log_ = dir_.path() / "corvane.log";

  fs::path numbered(int n) const { return numbered_log_path(log_, n); }
};

TEST_F(RotatingLogFileTest, NumberedNames) {
  EXPECT_EQ(numbered_log_path("logs/corvane.log", 1), fs::path("logs/corvane.1.log"));
  EXPECT_EQ(numbered_log_path("logs/service.log", 4), fs::path("logs/service.4.log"));
  EXPECT_EQ(numbered_log_path("logs/run", 2), fs::path("logs/run.2.log"));
}

TEST_F(RotatingLogFileTest, FileOfExactlyTheLimitIsRotatedBeforeTheNextLine) {
  write_file(log_, std::string(LOG_ROTATE_BYTES, 'a'));
  auto log = open_log_file(log_);
  ASSERT_TRUE(log) << log.error().message();
  // Opening rotates only a file over the limit, so this one is kept, and length() starts from the
  // bytes already there.
  EXPECT_EQ(log->length(), LOG_ROTATE_BYTES);
  EXPECT_FALSE(fs::exists(numbered(1)));

  ASSERT_TRUE(log->write_all("next\n"));
  EXPECT_EQ(fs::file_size(numbered(1)), LOG_ROTATE_BYTES);
  EXPECT_EQ(read_file(log_), "next\n");
  EXPECT_EQ(log->length(), 5u);
}

TEST_F(RotatingLogFileTest, FileOverTheLimitIsRotatedAtOpen) {
  write_file(log_, std::string(LOG_ROTATE_BYTES + 1, 'a'));
  auto log = open_log_file(log_);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->length(), 0u);
  EXPECT_EQ(fs::file_size(numbered(1)), LOG_ROTATE_BYTES + 1);
  ASSERT_TRUE(log->write_all("first\n"));
  EXPECT_EQ(read_file(log_), "first\n");
}

TEST_F(RotatingLogFileTest, LineLongerThanTheLimitIsWrittenWhole) {
  auto log = open_log_file(log_);
  ASSERT_TRUE(log);
  // With the line feed this is LOG_ROTATE_BYTES + 11 bytes, so no rotation can make it fit; it
  // goes in whole instead of being split or refused.
  const std::string big = std::string(LOG_ROTATE_BYTES + 10, 'b') + "\n";
  ASSERT_TRUE(log->write_all(big));
  EXPECT_EQ(read_file(log_), big);
  EXPECT_TRUE(fs::exists(numbered(1)));  // rotated even though the file was empty
  EXPECT_EQ(fs::file_size(numbered(1)), 0u);

  // The file is now over the limit, so this write rotates again: the big line moves to number 1
  // and the empty file from the first rotation to number 2.
  ASSERT_TRUE(log->write_all("after\n"));
  EXPECT_EQ(read_file(log_), "after\n");
  EXPECT_EQ(read_file(numbered(1)), big);
  EXPECT_EQ(fs::file_size(numbered(2)), 0u);
}

TEST_F(RotatingLogFileTest, FiveRotationsKeepFourOlderFiles) {
  auto log = open_log_file(log_);
  ASSERT_TRUE(log);
  // Generation 0 goes in without a rotation, so six lines meet five rotations. File n ends with
  // generation 5 - n: number 1 holds 4, number 4 holds 1, and generation 0 has no place left.
  for (int generation = 0; generation <= 5; ++generation) {
    if (generation > 0) {
      ASSERT_TRUE(rotate_log(*log));
    }
    ASSERT_TRUE(log->write_all(fmt::format("generation {}\n", generation)));
  }
  EXPECT_EQ(read_file(log_), "generation 5\n");
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(read_file(numbered(n)), fmt::format("generation {}\n", 5 - n));
  EXPECT_FALSE(fs::exists(numbered(5)));
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_NE(read_file(e.path()), "generation 0\n") << e.path();
}

TEST_F(RotatingLogFileTest, PathWithoutExtension) {
  const fs::path run = dir_.path() / "run";
  auto log = open_log_file(run);
  ASSERT_TRUE(log);
  ASSERT_TRUE(log->write_all("one\n"));
  ASSERT_TRUE(rotate_log(*log));
  ASSERT_TRUE(log->write_all("two\n"));
  EXPECT_EQ(read_file(dir_.path() / "run.1.log"), "one\n");
  EXPECT_EQ(read_file(run), "two\n");
}

TEST_F(RotatingLogFileTest, CreatesMissingFoldersAndAppends) {
  const fs::path nested = dir_.path() / "a" / "b" / "corvane.log";
  {
    auto log = open_log_file(nested);
    ASSERT_TRUE(log);
    ASSERT_TRUE(log->write_all("one\n"));
  }
  // The inner scope has destroyed the first log, so this reopens an existing file and must keep
  // its four bytes.
  auto log = open_log_file(nested);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->length(), 4u);
  ASSERT_TRUE(log->write_all("two\n"));
  EXPECT_EQ(read_file(nested), "one\ntwo\n");
}

TEST_F(RotatingLogFileTest, UnopenableFileIsAnOsError) {
  write_file(dir_.path() / "file", "x");
  auto log = open_log_file(dir_.path() / "file" / "corvane.log");
  ASSERT_FALSE(log);
  EXPECT_NE(log.error().message().find("(os error "), std::string::npos) << log.error().message();
}

TEST_F(RotatingLogFileTest, FailedTempFileLeavesEverythingInPlace) {
  // The log's folder is moved away while the file is open: the temporary file, made
  // beside the log's path, cannot be created.
  const fs::path logs = dir_.path() / "logs";
  const fs::path moved = dir_.path() / "moved";
  auto log = open_log_file(logs / "corvane.log");
  ASSERT_TRUE(log);
  ASSERT_TRUE(log->write_all("current\n"));
  // Gives the rotation something to shift: were older files renamed before the temporary file is
  // made, this one would turn up as number 2.
  write_file(logs / "corvane.1.log", "older\n");
  fs::rename(logs, moved);

  EXPECT_FALSE(rotate_log(*log));
  EXPECT_EQ(read_file(moved / "corvane.1.log"), "older\n");
  EXPECT_FALSE(fs::exists(moved / "corvane.2.log"));
  EXPECT_EQ(log->length(), 8u);
  // The open file follows the renamed folder, so after the failed rotation writing goes on in the
  // same file.
  ASSERT_TRUE(log->write_all("still here\n"));
  EXPECT_EQ(read_file(moved / "corvane.log"), "current\nstill here\n");
}

TEST_F(RotatingLogFileTest, RotationUsesAFreshFileBesideTheLogAndLeavesNothingBehind) {
  // Whatever sits in the temporary folder under any name plays no part.
  const fs::path shared_temp = dir_.path() / "shared-temp";
  fs::create_directories(shared_temp / "corvane-log-rotate.tmp");
  test::ScopedEnv tmpdir("TMPDIR", shared_temp.string());
  const fs::path logs = dir_.path() / "logs";
  fs::create_directories(logs);
  write_file(logs / "corvane.log", std::string(LOG_ROTATE_BYTES + 1, 'a'));

  auto log = open_log_file(logs / "corvane.log");
  ASSERT_TRUE(log) << log.error().message();
  ASSERT_TRUE(log->write_all("first\n"));
  ASSERT_TRUE(rotate_log(*log));
  ASSERT_TRUE(log->write_all("second\n"));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(logs)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Opening rotated once and rotate_log once more, hence two numbered files; a leftover temporary
  // file would add a fourth name.
  EXPECT_EQ(names, (std::vector<std::string>{"corvane.1.log", "corvane.2.log", "corvane.log"}));
  EXPECT_EQ(read_file(logs / "corvane.log"), "second\n");
  EXPECT_EQ(read_file(logs / "corvane.1.log"), "first\n");
}

TEST_F(RotatingLogFileTest, AFullFileThatCannotRotateNeverGrowsPastTheLimit) {
  // The log's folder is moved away while the file is open, so no rotation can happen.
  const fs::path logs = dir_.path() / "logs";
  const fs::path moved = dir_.path() / "moved";
  fs::create_directories(logs);
  write_file(logs / "corvane.log", std::string(LOG_ROTATE_BYTES - 10, 'a'));
  auto log = open_log_file(logs / "corvane.log");
  ASSERT_TRUE(log);
  fs::rename(logs, moved);
  // 32 bytes with only 10 left below the limit, so the line cannot go in without a rotation.
  const std::string line = "a line of thirty-two characters\n";
  auto first = log->write_all(line);  // the first line dropped says so
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(), (logs / "corvane.log").string() +
                                         " is full and cannot be rotated (No such file or directory (os error 2)); "
                                         "log lines are dropped until it can be");
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(log->write_all(line));  // later ones silently
  EXPECT_EQ(fs::file_size(moved / "corvane.log"), LOG_ROTATE_BYTES - 10);
  EXPECT_EQ(log->dropped(), 1001u);

  // Once it can rotate, the new file starts with the count of what was lost.
  fs::rename(moved, logs);
  // Five bytes would fit into the 10 that are left, yet a rotation is expected: lines have been
  // dropped, and the new file must open with their count.
  ASSERT_TRUE(log->write_all("back\n"));
  EXPECT_EQ(fs::file_size(logs / "corvane.1.log"), LOG_ROTATE_BYTES - 10);
  const std::string text = read_file(logs / "corvane.log");
  // Puts a backslash before dots, slashes and hyphens so that the pattern takes the path
  // literally: corvane.log becomes corvane\.log.
  const std::string shown = std::regex_replace((logs / "corvane.log").string(), std::regex(R"([.\\/-])"), R"(\$&)");
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\S+Z  WARN corvane: 1001 log line\(s\) dropped: )" + shown +
                                                R"( was full and could not be rotated \(No such file or )"
                                                R"(directory \(os error 2\)\)\nback\n)")))
      << text;
  EXPECT_EQ(log->dropped(), 0u);
}

}  // namespace
}  // namespace corvane
