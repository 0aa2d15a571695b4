#include "corvane/core/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/files.hpp"
#include "corvane/testing/temp_dir.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// KeepExisting: the replaced file's permission bits, 0644 for a new file; Normal and
// OwnerOnly as they say, whatever the umask.
TEST(WriteFileAtomically, ThePermissionsOfEachAccess) {
  TempDir dir;
  const fs::path kept = dir.path() / "kept", fresh = dir.path() / "fresh", shared = dir.path() / "shared";
  testing::write_file(kept, "old");
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  const mode_t old_mask = ::umask(077);
  EXPECT_FALSE(write_file_atomically(kept, bytes_of("new"), FileAccess::KeepExisting));
  EXPECT_FALSE(write_file_atomically(fresh, bytes_of("new"), FileAccess::KeepExisting));
  EXPECT_FALSE(write_file_atomically(shared, bytes_of("new"), FileAccess::Normal));
  ::umask(old_mask);
  EXPECT_EQ(testing::permission_bits(kept), 0640u);
  EXPECT_EQ(testing::permission_bits(fresh), 0644u);
  EXPECT_EQ(testing::permission_bits(shared), 0644u);
  EXPECT_EQ(read_whole_file(kept).value_or(""), "new");
}

// A new file or nothing: an existing file, folder or symbolic link (even one to a file
// that does not exist) under the name is an error, and stays as it was.
TEST(WriteNewFile, NeverWritesThroughOrOverWhatIsThere) {
  TempDir dir;
  const fs::path victim = dir.path() / "victim";
  testing::write_file(victim, "theirs");
  testing::write_file(dir.path() / "file", "there");
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(victim, dir.path() / "link");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  for (const char* name : {"file", "folder", "link", "dangling"}) {
    const std::error_code ec = write_new_file(dir.path() / name, bytes_of("mine"), FileAccess::OwnerOnly);
    EXPECT_EQ(ec, std::errc::file_exists) << name << ": " << ec.message();
  }
  EXPECT_EQ(read_whole_file(victim).value_or(""), "theirs");
  EXPECT_EQ(read_whole_file(dir.path() / "file").value_or(""), "there");
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

  EXPECT_FALSE(write_new_file(dir.path() / "private", bytes_of("mine"), FileAccess::OwnerOnly));
  EXPECT_EQ(testing::permission_bits(dir.path() / "private"), 0600u);
  EXPECT_EQ(read_whole_file(dir.path() / "private").value_or(""), "mine");
  EXPECT_FALSE(write_new_file(dir.path() / "public", bytes_of(""), FileAccess::Normal));
  EXPECT_EQ(testing::permission_bits(dir.path() / "public"), 0644u);
}

}  // namespace
}  // namespace corvane
