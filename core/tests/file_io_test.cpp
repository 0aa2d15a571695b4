/*
 * Checks bounded whole-file reading, folder creation and appending to a newly made file against a
 * real file system. Fixtures are laid out under a fresh TempDir in each test. The state that could
 * leak between tests is the process's umask, so ScopedUmask restores it before the permission bits
 * are looked at. Expected failures are compared as std::error_code values, which lets FileReadErrc
 * codes and errno values go through the same check.
 */
#include "corvane/core/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "corvane/testing/files.hpp"
#include "corvane/testing/temp_dir.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheBound) {
  TempDir dir;
  testing::write_file(dir.path() / "small", "name = \"a\"\n");
  // The loop reads with a bound of 100, so 101 bytes is the smallest size that must fail and 100
  // the largest that must pass.
  testing::write_file(dir.path() / "big", std::string(101, 'x'));
  testing::write_file(dir.path() / "exact", std::string(100, 'x'));
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");

  struct Case {
    fs::path path;
    std::error_code error;  // none: read
  };
  const Case cases[] = {
      {dir.path() / "small", {}},
      {dir.path() / "exact", {}},
      {dir.path() / "big", FileReadErrc::TooLarge},
      // A FIFO without a writer would block a plain open; it is refused at once.
      {dir.path() / "fifo", FileReadErrc::NotRegular},
      {"/dev/zero", FileReadErrc::NotRegular},
      {dir.path() / "folder", std::error_code(EISDIR, std::system_category())},
      {dir.path() / "missing", std::error_code(ENOENT, std::system_category())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto text = read_regular_file(c.path, 100);
    if (!c.error) {
      ASSERT_TRUE(text) << text.error().message();
      EXPECT_EQ(*text, testing::read_file(c.path));
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), c.error) << text.error().message();
    }
  }
  EXPECT_EQ(std::error_code(FileReadErrc::NotRegular).message(), "not a regular file");
  EXPECT_EQ(std::error_code(FileReadErrc::TooLarge).message(), "file too large");
}

// Sets the process's umask for the scope.
struct ScopedUmask {
  // umask() installs the new mask and returns the previous one in the same call, so old holds what
  // the destructor puts back.
  explicit ScopedUmask(mode_t m) : old(::umask(m)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

TEST(CreateFolders, NewFoldersAreNeverWritableByOthersWhateverTheUmask) {
  TempDir dir;
  {
    // With nothing masked, the modes checked below are the ones create_folders asked for itself.
    ScopedUmask open_umask(0);
    ASSERT_FALSE(create_folders(dir.path() / "data" / "identity", FolderAccess::OwnerOnly));
    // The empty last component leaves a trailing slash on the path; logs must still be created.
    ASSERT_FALSE(create_folders(dir.path() / "logs" / "", FolderAccess::Shared));
  }
  EXPECT_EQ(testing::permission_bits(dir.path() / "data"), 0755u);
  EXPECT_EQ(testing::permission_bits(dir.path() / "data" / "identity"), 0700u);
  EXPECT_EQ(testing::permission_bits(dir.path() / "logs"), 0755u);

  // A stricter umask still narrows them; folders that exist are left alone.
  {
    ScopedUmask strict(077);
    // 0755 with the bits of 077 taken away is 0700, although Shared was asked for.
    ASSERT_FALSE(create_folders(dir.path() / "private" / "inner", FolderAccess::Shared));
  }
  EXPECT_EQ(testing::permission_bits(dir.path() / "private"), 0700u);
  // Widened to 0777 first, so that tightening by the OwnerOnly call would show.
  fs::permissions(dir.path() / "logs", fs::perms::all);
  ASSERT_FALSE(create_folders(dir.path() / "logs", FolderAccess::OwnerOnly));
  EXPECT_EQ(testing::permission_bits(dir.path() / "logs"), 0777u);

  testing::write_file(dir.path() / "file", "x");
  EXPECT_EQ(create_folders(dir.path() / "file" / "sub", FolderAccess::Shared),
            std::error_code(ENOTDIR, std::system_category()));
}

TEST(AppendFileCreateBeside, MakesANewFileBesideTheBaseEveryTime) {
  TempDir dir;
  const fs::path base = dir.path() / "corvane.log";
  fs::path first, second;
  auto a = AppendFile::create_beside(base, first);
  auto b = AppendFile::create_beside(base, second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(first, second);
  for (const auto& p : {first, second}) {
    EXPECT_EQ(p.parent_path(), dir.path());
    EXPECT_TRUE(p.filename().string().starts_with("corvane.log.")) << p;
    EXPECT_TRUE(p.filename().string().ends_with(".tmp")) << p;
  }
  // The file is read while a is still open, so write must have handed its bytes to the system by
  // the time it returns.
  ASSERT_TRUE(a->write("line\n"));
  EXPECT_EQ(testing::read_file(first), "line\n");
  EXPECT_EQ(testing::read_file(second), "");
}

}  // namespace
}  // namespace corvane
