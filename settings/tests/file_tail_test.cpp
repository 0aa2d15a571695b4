// The end of a log read from its end: the status refresh reads a log of several
// mebibytes every few seconds without reading the rest of it.
#include "service/file_tail.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "service/log_scan.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;

// The bytes this process has read from files so far (Linux).
long long bytes_read_so_far() {
  // rchar counts the bytes that read calls hand back, page cache included, so a log still in
  // memory is counted too. The figure is for the whole process, which is why callers subtract two
  // readings.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

TEST(FileTail, AFiveMebibyteLogIsReadFromItsEndOnly) {
  TempDir dir("corvane-tail");
  const fs::path log = dir.path() / "corvane.log";
  {
    std::ofstream out(log, std::ios::binary);
    for (int i = 0; out.tellp() < 5 * 1024 * 1024; ++i) {
      out << fmt::format("2026-03-01T10:00:00.000000Z  INFO corvane::server: line {} of a busy day\n", i);
    }
  }
  const auto size = fs::file_size(log);
  // Read before the first count is taken, so these 5 MiB stay out of the measured difference.
  const auto whole = read_whole_file(log);
  ASSERT_TRUE(whole);

  const long long before = bytes_read_so_far();
  const std::string tail = tail_lines(log, 300);
  const long long read = bytes_read_so_far() - before;
  EXPECT_LT(read, 256 * 1024) << "of " << size << " bytes";

  // The same 300 lines as the whole file ends with.
  std::string expected(*whole);
  expected.pop_back();  // the final line feed
  std::size_t at = expected.size();
  // Each step finds the line feed in front of one more line. With "a\nb\nc" and two steps, at goes
  // 5, 3, 1, and the text from 2 is "b\nc".
  for (int i = 0; i < 300; ++i) at = expected.rfind('\n', at - 1);
  EXPECT_EQ(tail, expected.substr(at + 1));
}

TEST(FileTail, HoldsTheLastLinesAndBeginsAtALinesStart) {
  TempDir dir("corvane-tail");
  const fs::path file = dir.path() / "log";
  struct Case {
    const char* what;
    std::string text;
    // The result may hold more than lines: asked for 2, the short text comes back with its four.
    // max_bytes is a hard cap: the last 7 of 15 bytes begin inside bbbb, and that cut line is
    // dropped. The last 20 bytes of one long line hold no line's start, so nothing is left.
    std::size_t lines, max_bytes;
    std::string tail;
  } cases[] = {
      {"shorter than asked", "a\nb\n", 5, 100, "a\nb\n"},
      {"empty", "", 5, 100, ""},
      {"the last two and the line before (it may end one)", "one\ntwo\nthree\nfour\n", 2, 100,
       "one\ntwo\nthree\nfour\n"},
      {"no final line feed", "one\ntwo\nthree", 1, 100, "one\ntwo\nthree"},
      {"bounded: from the next line's start", "aaaa\nbbbb\ncccc\n", 10, 7, "cccc\n"},
      {"bounded within one long line", std::string(50, 'x') + "\n", 10, 20, ""},
      {"carriage returns are kept", "a\r\nb\r\n", 1, 100, "a\r\nb\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(write_whole_file(file, c.text));
    auto tail = read_file_tail(file, c.lines, c.max_bytes);
    ASSERT_TRUE(tail) << c.what;
    EXPECT_EQ(*tail, c.tail) << c.what;
  }
}

TEST(FileTail, LongerLogsKeepTheirLastLinesAcrossBlocks) {
  TempDir dir("corvane-tail");
  const fs::path file = dir.path() / "log";
  std::string text;
  // These lines come to 208890 bytes, well under the 1 MiB cap, so it is the line count that has
  // to stop the reading early.
  for (int i = 0; i < 20000; ++i) text += fmt::format("line {}\n", i);
  ASSERT_FALSE(write_whole_file(file, text));
  auto tail = read_file_tail(file, 3, 1 << 20);
  ASSERT_TRUE(tail);
  EXPECT_TRUE(tail->ends_with("line 19997\nline 19998\nline 19999\n")) << tail->substr(tail->size() - 60);
  EXPECT_LT(tail->size(), 70000u);  // one block, not the whole file
  EXPECT_EQ(tail_lines(file, 3), "line 19997\nline 19998\nline 19999");
}

TEST(FileTail, MissingFilesAndFoldersAreErrors) {
  TempDir dir("corvane-tail");
  EXPECT_FALSE(read_file_tail(dir.path() / "missing", 3, 100));
  EXPECT_FALSE(read_file_tail(dir.path(), 3, 100));
  // tail_lines returns plain text, so a missing file shows up as a sentence in place of the log.
  // Searching backwards from position 0 can match only a prefix.
  EXPECT_EQ(tail_lines(dir.path() / "missing", 3).rfind("No log yet at ", 0), 0u);
}

}  // namespace
}  // namespace corvane::settings
