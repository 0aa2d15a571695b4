/*
 * Checks the receiving half of a file transfer in the order a file passes through it: the offered
 * name is reduced to a plain one, chunks are counted and hashed, and a free path in the
 * destination folder is picked. The name and path tests are tables whose rows each pair an input
 * with its exact result. The receiver tests drive one object through accepted and refused writes,
 * because a later step depends on what earlier ones left behind. Only the destination tests touch
 * the disk, in a temporary folder that the fixture makes for each test.
 */
#include "corvane/core/transfer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corvane/core/sha256.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Views the string's own memory without copying, so the result must not outlive the text. The
// callers pass literals, which live for the whole run.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, KnownDigestsOneShotAndIncremental) {
  EXPECT_EQ(to_hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 h;
  h.update("a");
  EXPECT_EQ(to_hex(h.digest()), to_hex(sha256("a")));  // digest() leaves the state running
  h.update(bytes("bc"));
  EXPECT_EQ(to_hex(h.digest()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The move must carry the bytes hashed so far, or the digest would no longer be that of "abc".
  Sha256 moved = std::move(h);
  EXPECT_EQ(to_hex(moved.digest()), to_hex(sha256("abc")));
}

// The rows also pin the order of the steps. White space is trimmed before trailing dots and not
// again afterwards, so "notes ." becomes "notes " with its space. The device-name check comes
// after the dots are gone, so "aux..." becomes "_aux".
TEST(SanitizeFileName, Table) {
  struct Case {
    std::string offered;
    std::string safe;  // empty: UnsafeName
  };
  // Texts with an embedded NUL pass their length, since the constructor from a plain literal would
  // stop at the NUL. Some literals are split in two because a hex escape takes in each hex digit
  // that follows: "\x9f" directly before "b" would be read as one longer escape.
  const std::vector<Case> cases = {
      {"C:\\Users\\x\\report.pdf", "report.pdf"},
      {"../../etc/report.pdf", "report.pdf"},
      {"dir/", ""},
      {"dir\\", ""},
      {"a:b?c.txt", "abc.txt"},
      {std::string("\x01\x1f\x7f?*", 5), ""},
      {std::string("a\0b", 3), "ab"},
      {"  notes.txt  ", "notes.txt"},
      {"notes.txt...", "notes.txt"},
      {"notes .", "notes "},
      {"...", ""},
      {" . ", ""},
      {".", ""},
      {"..", ""},
      {".profile", ".profile"},
      {"<x>|\"y\".md", "xy.md"},
      {"\xc2\x85report\xc2\xa0", "report"},  // U+0085, U+00A0 are white space
      {"a\xc2\x80\xc2\x9f"
       "b",
       "ab"},                                                                                    // C1 controls go
      {"\xe3\x80\x80\xe6\x97\xa5\xe6\x9c\xac.txt\xe2\x80\xaf", "\xe6\x97\xa5\xe6\x9c\xac.txt"},  // U+3000, U+202F
      {"\xe2\x80\x8b"
       "x",
       "\xe2\x80\x8b"
       "x"},  // U+200B is not White_Space
      {"r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
      {"bad\xff.txt", ""},   // not UTF-8
      {"\xc0\xaf.txt", ""},  // overlong '/'
      {"", ""},
      // The controls of bidirectional text go: the name shows as what it is.
      {"invoice\u202efdp.exe", "invoicefdp.exe"},
      {"\u202a\u202b\u202c\u202d\u202ea\u2066\u2067\u2068\u2069.txt", "a.txt"},
      {"\u2066\u202e", ""},
      // Their neighbours stay (U+2029 is White_Space, U+2065 unassigned).
      {"\u2029a\u2065\u206a\u2029", "a\u2065\u206a"},
      // Windows device names get a name every system can create.
      {"CON", "_CON"},
      {"nul.tar.gz", "_nul.tar.gz"},
      {"con .txt", "_con .txt"},
      {"LPT1.log", "_LPT1.log"},
      {"CONIN$", "_CONIN$"},
      {"aux...", "_aux"},
      {"c:/x/Com9 . .txt", "_Com9 . .txt"},
      {"console.txt", "console.txt"},
      {"COM10", "COM10"},
  };
  for (const auto& c : cases) {
    const auto r = sanitize_file_name(c.offered);
    if (c.safe.empty()) {
      // ASSERT ends the test at a wrong outcome, so error() is not read from a success, nor the
      // name from a failure below.
      ASSERT_FALSE(r) << c.offered;
      EXPECT_EQ(r.error(), TransferError::unsafe_name());
    } else {
      ASSERT_TRUE(r) << c.offered;
      EXPECT_EQ(*r, c.safe);
    }
  }
}

TEST(TransferError, Messages) {
  EXPECT_EQ(TransferError::unsafe_name().message(), "unsafe file name");
  EXPECT_EQ(TransferError::out_of_order(10, 5).message(), "chunk out of order: expected offset 10, got 5");
  EXPECT_EQ(TransferError::overflow().message(), "received more bytes than offered");
  EXPECT_EQ(TransferError::size_mismatch(10, 6).message(), "size mismatch: expected 10, got 6");
  EXPECT_EQ(TransferError::checksum().message(), "checksum mismatch");
  // The largest 64-bit offset must print unsigned; passed through a signed type it would show as
  // -1.
  EXPECT_EQ(TransferError::out_of_order(18446744073709551615u, 0).message(),
            "chunk out of order: expected offset 18446744073709551615, got 0");
}

// A chunk's offset must equal the count of bytes already received. After ten bytes, offset 5 is
// refused even though its bytes repeat what was stored there.
TEST(FileReceiver, ChunksInOrderOnly) {
  FileReceiver r(10);
  EXPECT_TRUE(r.write(0, bytes("0123456789")));
  auto e = r.write(5, bytes("56789"));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), TransferError::out_of_order(10, 5));
  EXPECT_EQ(e.error().message(), "chunk out of order: expected offset 10, got 5");
  // Offset 10 is the expected one, so the order check passes and the size check refuses the
  // eleventh byte.
  e = r.write(10, bytes("x"));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), TransferError::overflow());
  // An empty chunk at the end adds nothing and is accepted even when the file is full.
  EXPECT_TRUE(r.write(10, {}));
  EXPECT_EQ(r.received(), 10u);
  EXPECT_TRUE(r.finish(sha256("0123456789")));
}

TEST(FileReceiver, FailedChecksChangeNothing) {
  FileReceiver r(6);
  EXPECT_TRUE(r.write(0, bytes("abc")));
  // 3 + 4 = 7 bytes would pass the offered 6. The whole chunk is refused, not just its last byte,
  // so the count stays at 3 and "def" still fits below.
  EXPECT_FALSE(r.write(3, bytes("defg")));  // overflow
  EXPECT_FALSE(r.write(0, bytes("abc")));   // out of order
  EXPECT_EQ(r.received(), 3u);
  EXPECT_TRUE(r.write(3, bytes("def")));
  EXPECT_TRUE(r.finish(sha256("abcdef")));
  // finish() can be asked again after a success and compares with the digest given this time.
  EXPECT_EQ(r.finish(sha256("abcdeX")).error(), TransferError::checksum());
}

TEST(FileReceiver, FinishChecksSizeThenDigest) {
  FileReceiver r(10);
  ASSERT_TRUE(r.write(0, bytes("012345")));
  // The digest matches the six bytes that arrived, yet the size error is reported because the size
  // is checked first.
  EXPECT_EQ(r.finish(sha256("012345")).error(), TransferError::size_mismatch(10, 6));
  EXPECT_EQ(r.finish(sha256("012345")).error().message(), "size mismatch: expected 10, got 6");
  // An empty file needs no write: zero bytes received match the size, and the digest is that of
  // empty input.
  EXPECT_TRUE(FileReceiver(0).finish(sha256("")));
  EXPECT_EQ(FileReceiver(0).finish(sha256("x")).error(), TransferError::checksum());
}

TEST(FileReceiver, HugeSizesDoNotWrap) {
  FileReceiver r(UINT64_MAX);
  EXPECT_TRUE(r.write(0, bytes("ab")));
  FileReceiver small(1);
  EXPECT_EQ(small.write(0, bytes("ab")).error(), TransferError::overflow());
}

// Gives each test an empty folder whose name holds the process id and the test's name, so test
// processes running side by side do not share one.
class FreeDestination : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-free-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the file is there when this
  // returns.
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  fs::path dir_;
};

// Each character takes two bytes in UTF-8, so 125 of them and ".txt" make 254 bytes.
std::string e_acutes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\u00e9";
  return s;
}

TEST_F(FreeDestination, NumbersTakenNames) {
  struct Case {
    std::vector<std::string> existing;
    std::string name;
    std::string result;
  };
  // The limit is 255 bytes, not characters. With 251 letters and ".txt" the name is full; " (1)"
  // needs 4 bytes, so 247 letters stay. With two-byte characters the stem may also use 247 bytes,
  // but only 123 whole characters (246 bytes) fit.
  const std::vector<Case> cases = {
      {{}, "report.pdf", "report.pdf"},
      {{"report.pdf"}, "report.pdf", "report (1).pdf"},
      {{"report.pdf", "report (1).pdf"}, "report.pdf", "report (2).pdf"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar (1).gz"},
      {{".profile"}, ".profile", ".profile (1)"},
      {{"README"}, "README", "README (1)"},
      {{"notes."}, "notes.", "notes (1)."},
      // A name at the length limit: the stem gives way to the number, never the extension,
      // and never in the middle of a character.
      {{std::string(251, 'a') + ".txt"}, std::string(251, 'a') + ".txt", std::string(247, 'a') + " (1).txt"},
      {{e_acutes(125) + ".txt"}, e_acutes(125) + ".txt", e_acutes(123) + " (1).txt"},
      // An extension that leaves no room is cut like the rest of the name.
      {{"a." + std::string(253, 'x')}, "a." + std::string(253, 'x'), "a." + std::string(249, 'x') + " (1)"},
      // A name past the limit is shortened the same way before any number.
      {{}, e_acutes(130) + ".txt", e_acutes(125) + ".txt"},
      {{}, std::string(300, 'b'), std::string(255, 'b')},
      {{e_acutes(125) + ".txt"}, e_acutes(130) + ".txt", e_acutes(123) + " (1).txt"},
      // About 86 Chinese characters (3 bytes each) and an extension.
      {{},
       [] {
         std::string s;
         for (int i = 0; i < 86; ++i) s += "\u6587";
         return s;
       }() +
           ".md",
       [] {
         // 86 characters and ".md" make 261 bytes. The extension leaves 252 for the stem, exactly
         // 84 characters of 3 bytes.
         std::string s;
         for (int i = 0; i < 84; ++i) s += "\u6587";
         return s;
       }() +
           ".md"},
  };
  for (const auto& c : cases) {
    // Each row starts from an empty folder; files left by the row before would shift the expected
    // number.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : c.existing) touch(e);
    EXPECT_EQ(free_destination_path(dir_, c.name), dir_ / c.result) << c.name;
  }
}

TEST_F(FreeDestination, FoldersAndLinksCount) {
  fs::create_directory(dir_ / "photo.png");
  EXPECT_EQ(free_destination_path(dir_, "photo.png"), dir_ / "photo (1).png");
  touch("target");
  fs::create_symlink(dir_ / "target", dir_ / "link.txt");
  EXPECT_EQ(free_destination_path(dir_, "link.txt"), dir_ / "link (1).txt");
  // A dangling link's metadata cannot be read through it: it counts as free.
  fs::create_symlink(dir_ / "missing", dir_ / "dangling.txt");
  EXPECT_EQ(free_destination_path(dir_, "dangling.txt"), dir_ / "dangling.txt");
  // Choosing a path must not create anything, not even through the link.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace corvane
