/*
 * Starts small shell scripts as real child processes and checks what comes back: output, exit code
 * or the system's error text. run_process waits for the child and collects both of its streams,
 * while start_process returns at once, so its test has to poll for a file the child leaves behind.
 * The remaining tests cover how a program is looked up in a PATH-like list and how the running
 * program finds its own folder. Every script lives in a temporary folder of its test.
 */
#include "process/run_process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "corvane/testing/eventually.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "script_file.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using testing::write_script;

TEST(RunProcess, ArgumentsArriveUnchangedAndBothStreamsAreKeptApart) {
  TempDir dir;
  const fs::path program = write_script(dir.path() / "show args",
                                        "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                                        "echo problem >&2\n"
                                        "read line && echo \"stdin had: $line\"\n"
                                        "exit 3");
  auto result = run_process(program, {"two words", "", "quote\"s", "back\\slash", "$HOME", "*", "-x"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_code, 3);
  // A shell in between would split, expand or drop some of these arguments. The "stdin had" text
  // is missing because the script's `read` finds no input, so a child cannot wait for someone to
  // type.
  EXPECT_EQ(result->out, "[two words][][quote\"s][back\\slash][$HOME][*][-x]");
  EXPECT_EQ(result->err, "problem\n");
}

TEST(RunProcess, ChildThatWritesMuchToBothStreamsDoesNotStall) {
  TempDir dir;
  const fs::path program = write_script(dir.path() / "loud",
                                        "i=0\nwhile [ $i -lt 6000 ]; do\n"
                                        "  echo 'out line of some length'\n"
                                        "  echo 'err line of some length' >&2\n"
                                        "  i=$((i+1))\ndone");
  // Each stream carries 6000 lines of 24 bytes, 144000 in total, against the 65536 a Linux pipe
  // usually holds. Reading one stream to its end before the other would leave the child blocked on
  // the full one.
  auto result = run_process(program, {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_code, 0);
  std::string out, err;
  for (int i = 0; i < 6000; ++i) {  // more than a pipe holds, on both streams
    out += "out line of some length\n";
    err += "err line of some length\n";
  }
  EXPECT_EQ(result->out, out);
  EXPECT_EQ(result->err, err);
}

TEST(RunProcess, ChildGetsNoOtherDescriptorOfThisProgram) {
  TempDir dir;
  const int leaked = ::open(dir.path().c_str(), O_RDONLY);  // inheritable: no O_CLOEXEC
  // Numbers 0 to 2 are the child's own standard streams and would be open in any case, so the
  // probe needs a higher one.
  ASSERT_GE(leaked, 3);
  // Duplicating a descriptor that is not open fails. The braces let 2>/dev/null also catch the
  // shell's message about the failed redirection.
  const fs::path program =
      write_script(dir.path() / "probe", "if { true <&\"$1\"; } 2>/dev/null; then echo open; else echo closed; fi");
  auto result = run_process(program, {std::to_string(leaked)});
  auto own = run_process(program, {"1"});
  ::close(leaked);
  ASSERT_TRUE(result.has_value() && own.has_value());
  EXPECT_EQ(result->out, "closed\n");
  EXPECT_EQ(own->out, "open\n") << "the probe sees descriptors that are open";
}

TEST(RunProcess, ExitCodesAndStartErrors) {
  TempDir dir;
  auto killed = run_process(write_script(dir.path() / "killed", "kill -9 $$"), {});
  ASSERT_TRUE(killed.has_value());
  // A child ended by a signal has no exit code of its own, so it is reported as a shell does:
  // signal 9 gives 137.
  EXPECT_EQ(killed->exit_code, 128 + 9);

  auto missing = run_process(dir.path() / "missing", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // The file is a valid script without the execute permission, so the refusal comes from starting
  // it and arrives as an error, not as an exit code.
  ASSERT_FALSE(write_whole_file(dir.path() / "not-executable", "#!/bin/sh\n"));
  auto refused = run_process(dir.path() / "not-executable", {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
}

TEST(StartProcess, RunsWithoutWaiting) {
  TempDir dir;
  const fs::path done = dir.path() / "done";
  // The rename makes the file appear with its content complete; writing it directly could let the
  // poll below find it while still empty.
  const fs::path program = write_script(dir.path() / "touch", "echo \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"");
  ASSERT_TRUE(start_process(program, {"started", done.string()}).has_value());
  ASSERT_TRUE(corvane::testing::eventually([&] { return fs::exists(done); }, std::chrono::seconds(10)));
  EXPECT_EQ(read_whole_file(done).value(), "started\n");
  EXPECT_EQ(start_process(dir.path() / "missing", {}).error(), "No such file or directory (os error 2)");
}

TEST(FindInPath, OnlyAbsoluteFoldersAndExecutableFiles) {
  TempDir dir;
  write_script(dir.path() / "a" / "tool", "true");
  write_script(dir.path() / "b" / "tool", "true");
  fs::create_directories(dir.path() / "plain");
  ASSERT_FALSE(write_whole_file(dir.path() / "plain" / "tool", "not executable"));
  fs::create_directories(dir.path() / "folder" / "tool");
  const std::string a = (dir.path() / "a").string();
  const std::string b = (dir.path() / "b").string();
  const std::string relative_a = fs::relative(dir.path() / "a", fs::current_path()).string();
  // Shows that the relative folder does lead to the tool from here, so the refusals below are due
  // to its being relative.
  ASSERT_TRUE(fs::exists(fs::path(relative_a) / "tool"));

  EXPECT_EQ(find_in_path("tool", a + ":" + b), dir.path() / "a" / "tool");
  // The empty entry between the two colons, which a shell takes as the current folder, is passed
  // over as well.
  EXPECT_EQ(find_in_path("tool", relative_a + "::" + b), dir.path() / "b" / "tool");
  EXPECT_EQ(find_in_path("tool", relative_a), std::nullopt);
  // A file without execute permission and a folder of the right name are both skipped, and the
  // search goes on to the next entry.
  EXPECT_EQ(find_in_path("tool", (dir.path() / "plain").string() + ":" + (dir.path() / "folder").string() + ":" + b),
            dir.path() / "b" / "tool");
  EXPECT_EQ(find_in_path("tool", ""), std::nullopt);
  EXPECT_EQ(find_in_path("other", a + ":" + b), std::nullopt);
}

TEST(OwnProgramFolder, IsTheFolderOfTheTestProgram) {
  auto folder = own_program_folder();
  ASSERT_TRUE(folder.has_value());
  // Ties the test to the file name of the test program: renaming that program breaks it.
  EXPECT_TRUE(fs::exists(*folder / "corvane_settings_tests"));
}

}  // namespace
}  // namespace corvane::settings
