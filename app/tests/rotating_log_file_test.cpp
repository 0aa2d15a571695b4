#include "shell/rotating_log_file.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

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
  const std::string big = std::string(LOG_ROTATE_BYTES + 10, 'b') + "\n";
  ASSERT_TRUE(log->write_all(big));
  EXPECT_EQ(read_file(log_), big);
  EXPECT_TRUE(fs::exists(numbered(1)));  // rotated even though the file was empty
  EXPECT_EQ(fs::file_size(numbered(1)), 0u);

  ASSERT_TRUE(log->write_all("after\n"));
  EXPECT_EQ(read_file(log_), "after\n");
  EXPECT_EQ(read_file(numbered(1)), big);
  EXPECT_EQ(fs::file_size(numbered(2)), 0u);
}

TEST_F(RotatingLogFileTest, FiveRotationsKeepFourOlderFiles) {
  auto log = open_log_file(log_);
  ASSERT_TRUE(log);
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

// No descriptor can be opened while it lives: the soft limit is lowered to the
// lowest free descriptor number, the one the next open would take.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    // The undefined-behaviour checker needs descriptors (a pipe) to look at a
    // polymorphic object's type the first time: the types used while none are
    // free (the system's error category, the formatter's buffer) are looked at here.
    (void)std::error_code(EMFILE, std::system_category()).message();
    (void)std::system_category().name();
    (void)fmt::format("{} ({}); {}", std::string("a"), std::string("b"), 1);
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit tight = old_;
    const int probe = ::dup(0);
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ::close(probe);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

TEST_F(RotatingLogFileTest, FailedTempFileLeavesEverythingInPlace) {
  auto log = open_log_file(log_);
  ASSERT_TRUE(log);
  ASSERT_TRUE(log->write_all("current\n"));
  write_file(numbered(1), "older\n");
  {
    NoFreeDescriptors limit;
    auto r = rotate_log(*log);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Too many open files (os error 24)");
  }
  EXPECT_EQ(read_file(numbered(1)), "older\n");
  EXPECT_FALSE(fs::exists(numbered(2)));
  EXPECT_EQ(log->length(), 8u);
  ASSERT_TRUE(log->write_all("still here\n"));
  EXPECT_EQ(read_file(log_), "current\nstill here\n");
}

TEST_F(RotatingLogFileTest, AFullFileThatCannotRotateNeverGrowsPastTheLimit) {
  write_file(log_, std::string(LOG_ROTATE_BYTES - 10, 'a'));
  auto log = open_log_file(log_);
  ASSERT_TRUE(log);
  const std::string line = "a line of thirty-two characters\n";
  {
    NoFreeDescriptors limit;
    auto first = log->write_all(line);  // the first line dropped says so
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message(), log_.string() +
                                           " is full and cannot be rotated (Too many open files (os error 24)); log "
                                           "lines are dropped until it can be");
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(log->write_all(line));  // later ones silently
  }
  EXPECT_EQ(fs::file_size(log_), LOG_ROTATE_BYTES - 10);
  EXPECT_EQ(log->dropped(), 1001u);

  // Once it can rotate, the new file starts with the count of what was lost.
  ASSERT_TRUE(log->write_all("back\n"));
  EXPECT_EQ(fs::file_size(numbered(1)), LOG_ROTATE_BYTES - 10);
  const std::string text = read_file(log_);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\S+Z  WARN corvane: 1001 log line\(s\) dropped: )" +
                                                std::regex_replace(log_.string(), std::regex(R"([.\\/-])"), R"(\$&)") +
                                                R"( was full and could not be rotated \(Too many open files \(os error 24\)\)\nback\n)")))
      << text;
  EXPECT_EQ(log->dropped(), 0u);
}

TEST_F(RotatingLogFileTest, TheTemporaryFileIsNewAndBesideTheLog) {
  // Whatever sits in the temporary folder under any name, planted by another user or
  // left by an older version, is neither opened nor followed.
  fs::create_directory(tmp_.path() / "corvane-log-rotate.tmp");
  write_file(dir_.path() / "victim", "keep\n");
  fs::create_symlink(dir_.path() / "victim", tmp_.path() / "corvane.log.tmp");
  write_file(log_, std::string(LOG_ROTATE_BYTES + 1, 'a'));

  auto log = open_log_file(log_);  // rotates at once
  ASSERT_TRUE(log) << log.error().message();
  ASSERT_TRUE(log->write_all("first\n"));
  ASSERT_TRUE(rotate_log(*log));
  ASSERT_TRUE(log->write_all("second\n"));

  EXPECT_EQ(read_file(dir_.path() / "victim"), "keep\n");
  EXPECT_EQ(read_file(numbered(1)), "first\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"corvane.1.log", "corvane.2.log", "corvane.log", "victim"}));
}

}  // namespace
}  // namespace corvane
