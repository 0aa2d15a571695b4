/*
 * Checks that create_private_directory makes a new folder on each call, open to its owner alone,
 * and that it reports an error when the parent folder is missing.
 */
#include "corvane/core/private_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PrivateDirectory, FreshOwnerOnlyFolderEachTime) {
  const auto parent = std::filesystem::temp_directory_path() / "corvane-private-dir-test";
  // A run stopped by a failed ASSERT never reaches the cleanup at the end, so leftovers go first.
  std::filesystem::remove_all(parent);
  std::filesystem::create_directories(parent);
  std::set<std::filesystem::path> made;
  for (int i = 0; i < 3; ++i) {
    auto dir = create_private_directory(parent, "update-");
    ASSERT_TRUE(dir) << dir.error().message();
    EXPECT_EQ(dir->parent_path(), parent);
    EXPECT_TRUE(dir->filename().string().starts_with("update-"));
    struct stat st {};
    ASSERT_EQ(::stat(dir->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    made.insert(*dir);
  }
  EXPECT_EQ(made.size(), 3u);
  auto missing = create_private_directory(parent / "no-such-folder", "x-");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  std::filesystem::remove_all(parent);
}

}  // namespace
}  // namespace corvane
