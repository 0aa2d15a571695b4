/*
 * Tests which Markdown file is opened for the guide: the one shipped beside the program if it
 * exists, otherwise a copy of the built-in text in a private temporary folder. The caller owns the
 * optional folder and passes it to each call, so it carries the state from one click to the next.
 * It stays empty until a copy has been written.
 */
#include "docs/markdown_file.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "docs/builtin_docs.hpp"

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;
using corvane::testing::TempDir;

// A failed read yields a marker text, so the comparison fails with a readable message instead of
// an exception.
std::string read_or_mark(const fs::path& p) { return read_whole_file(p).value_or("<unreadable>"); }

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The mask drops the file type and keeps the permission, set-id and sticky bits. If stat failed,
  // the zeroed struct gives 0.
  return st.st_mode & 07777;
}

struct Folders {
  // Must stay the first member: program and temp are initialised from it, in declaration order.
  TempDir dir{"corvane-markdown"};
  fs::path program = dir.path() / "program";
  fs::path temp = dir.path() / "tmp";
  Folders() {
    fs::create_directories(program);
    fs::create_directories(temp);
  }
};

TEST(MarkdownFile, TheGuideBesideTheProgramIsOpenedAndNothingIsWritten) {
  Folders f;
  fs::create_directories(f.program / "docs");
  // A true result from write_whole_file means an error here, hence ASSERT_FALSE for success.
  ASSERT_FALSE(write_whole_file(f.program / "docs" / "Corvane.md", "# Shipped\n"));
  std::optional<fs::path> folder;
  auto file = markdown_file_to_open(BUILTIN_DOCS, f.program, f.temp, folder);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, f.program / "docs" / "Corvane.md");
  EXPECT_EQ(read_or_mark(*file), "# Shipped\n");
  EXPECT_FALSE(folder);
  EXPECT_TRUE(fs::is_empty(f.temp));
}

TEST(MarkdownFile, WithoutItTheBuiltInTextGoesIntoOnePrivateFolderPerRun) {
  Folders f;
  // A known program folder without docs and an unknown one must lead to the same fallback.
  for (const std::optional<fs::path>& program : {std::optional<fs::path>(f.program), std::optional<fs::path>()}) {
    SCOPED_TRACE(program ? "program folder without docs" : "program folder unknown");
    std::optional<fs::path> folder;
    auto first = markdown_file_to_open(BUILTIN_DOCS, program, f.temp, folder);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(folder);
    EXPECT_EQ(first->parent_path(), *folder);
    EXPECT_EQ(folder->parent_path(), f.temp);
    EXPECT_EQ(first->filename(), "Corvane.md");
    EXPECT_EQ(read_or_mark(*first), BUILTIN_DOCS);
    // Only the owner may list, enter or change the folder, even though it sits in a shared
    // temporary directory.
    EXPECT_EQ(mode_of(*folder), 0700u);

    // A second click rewrites the copy in the same folder (an edit made since is gone).
    ASSERT_FALSE(write_whole_file(*first, "edited"));
    auto second = markdown_file_to_open(BUILTIN_DOCS, program, f.temp, folder);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(read_or_mark(*second), BUILTIN_DOCS);

    // A folder that went away (or was replaced by a link) is not reused.
    const fs::path old = *folder;
    fs::remove_all(old);
    // The link leads to a real directory, so a check that follows links would accept it. The copy
    // must not be written through it.
    fs::create_directory_symlink(f.dir.path(), old);
    auto third = markdown_file_to_open(BUILTIN_DOCS, program, f.temp, folder);
    ASSERT_TRUE(third) << third.error();
    EXPECT_NE(*folder, old);
    EXPECT_EQ(read_or_mark(*third), BUILTIN_DOCS);
    EXPECT_FALSE(fs::exists(f.dir.path() / "Corvane.md"));
    // Removes the link itself, not the directory it points to.
    fs::remove(old);
  }
}

TEST(MarkdownFile, AFolderThatCannotBeMadeIsReported) {
  Folders f;
  std::optional<fs::path> folder;
  const fs::path missing = f.dir.path() / "no-such-folder";
  // The error names the Markdown file directly under the temporary folder, since no private folder
  // could be made.
  auto file = markdown_file_to_open(BUILTIN_DOCS, f.program, missing, folder);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(),
            "Could not write " + (missing / "Corvane.md").string() + ": No such file or directory (os error 2)");
  EXPECT_FALSE(folder);
}

}  // namespace
}  // namespace corvane::settings
