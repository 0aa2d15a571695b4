// The file receiver on a real download folder: the hidden partial file, the checks,
// the free final name that never replaces, and every refusal with its reason.
#include "services/files/file_receiver.hpp"

#include <gtest/gtest.h>

#include "corvane/core/sha256.hpp"
#include "corvane/testing/files.hpp"
#include "corvane/testing/log_capture.hpp"
#include "services/files/delivery_probe.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using testing::text_bytes;

class FileReceiving : public ::testing::Test {
 protected:
  FileReceiving() {
    ctx.download_dir = dir.path() / "Downloads" / "Corvane";
    ctx.partial_records = records;
    ctx.self_name = "laptop";
  }

  std::optional<Message> handle(Message m) { return handle_file_message(m, ctx); }

  // Offers `content` as `name` with `id` and sends it in one chunk and its end.
  std::optional<Message> send_whole(std::uint64_t id, const std::string& name, std::string_view content) {
    auto accepted = handle(msg::FileOffer{id, name, content.size(), std::nullopt});
    if (accepted != Message(msg::FileAccept{id})) return accepted;
    if (!content.empty())
      if (auto r = handle(msg::FileChunk{id, 0, text_bytes(content)})) return r;
    return handle(msg::FileEnd{id, sha256(content)});
  }

  testing::TempDir dir;
  const fs::path records = dir.path() / "data" / "partial-files";
  testing::LogCapture logs{{"corvane::files"}};
  TransferContext ctx;
};

TEST_F(FileReceiving, AFileArrivesUnderAHiddenPartialNameThenItsOwn) {
  const fs::path folder = ctx.download_dir;
  EXPECT_EQ(handle(msg::FileOffer{4660, "report.pdf", 10, std::nullopt}), Message(msg::FileAccept{4660}));
  // The folder is made with its parents; the partial file is hidden, and recorded
  // while it is being written.
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{".report.pdf.1234.part"});
  EXPECT_EQ(testing::folder_entries(records).size(), 1u);
  EXPECT_EQ(handle(msg::FileChunk{4660, 0, text_bytes("hello ")}), std::nullopt);
  EXPECT_EQ(handle(msg::FileChunk{4660, 6, text_bytes("you!")}), std::nullopt);
  EXPECT_EQ(test::read_file(folder / ".report.pdf.1234.part"), "hello you!");
  EXPECT_EQ(handle(msg::FileEnd{4660, sha256(std::string_view("hello you!"))}), std::nullopt);
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(test::read_file(folder / "report.pdf"), "hello you!");
  EXPECT_TRUE(logs.has("info received " + (folder / "report.pdf").string())) << logs.dump();
  EXPECT_TRUE(testing::folder_entries(records).empty());

  // The same name again, and an empty file: never replaced, a free name instead.
  EXPECT_EQ(send_whole(5, "report.pdf", "second"), std::nullopt);
  EXPECT_EQ(send_whole(6, "report.pdf", ""), std::nullopt);
  EXPECT_EQ(testing::folder_entries(folder),
            (std::vector<std::string>{"report (1).pdf", "report (2).pdf", "report.pdf"}));
  EXPECT_EQ(test::read_file(folder / "report.pdf"), "hello you!");
  EXPECT_EQ(test::read_file(folder / "report (1).pdf"), "second");
  EXPECT_EQ(test::read_file(folder / "report (2).pdf"), "");
}

TEST_F(FileReceiving, ANameAtTheSystemsLengthLimitArrivesWhole) {
  // 254 bytes: legal for the final file, too long once the partial file's dot, id and
  // ".part" are added, and too long again once numbered.
  std::string name;
  for (int i = 0; i < 125; ++i) name += "\u00e9";
  name += ".txt";
  ASSERT_EQ(name.size(), 254u);
  EXPECT_EQ(handle(msg::FileOffer{7, name, 2, std::nullopt}), Message(msg::FileAccept{7}));
  const auto partial = testing::folder_entries(ctx.download_dir);
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_LE(partial[0].size(), 255u);
  EXPECT_TRUE(partial[0].starts_with(".\u00e9") && partial[0].ends_with("\u00e9.7.part")) << partial[0];
  EXPECT_EQ(handle(msg::FileChunk{7, 0, text_bytes("hi")}), std::nullopt);
  EXPECT_EQ(handle(msg::FileEnd{7, sha256(std::string_view("hi"))}), std::nullopt);
  EXPECT_EQ(send_whole(8, name, "again"), std::nullopt);
  std::string numbered;
  for (int i = 0; i < 123; ++i) numbered += "\u00e9";
  numbered += " (1).txt";
  EXPECT_EQ(testing::folder_entries(ctx.download_dir), (std::vector<std::string>{numbered, name}));
  EXPECT_EQ(test::read_file(ctx.download_dir / name), "hi");
  EXPECT_EQ(test::read_file(ctx.download_dir / numbered), "again");
}

TEST_F(FileReceiving, OfferedNamesAreMadeSafe) {
  struct Case {
    std::string offered;
    std::optional<std::string> stored;  // nothing: refused as unsafe
  };
  const std::vector<Case> cases = {
      {"../../x", "x"},
      {"..\\..\\evil.txt", "evil.txt"},
      {"a<b>.txt", "ab.txt"},
      {"C:\\Users\\x\\report.txt", "report.txt"},
      {"line\nbreak.txt", "linebreak.txt"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"dir/", std::nullopt},
      {"\x01\x02", std::nullopt},
  };
  std::uint64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    auto reply = send_whole(++id, c.offered, "data");
    if (c.stored) {
      EXPECT_EQ(reply, std::nullopt);
      EXPECT_EQ(test::read_file(ctx.download_dir / *c.stored), "data");
    } else {
      EXPECT_EQ(reply, Message(msg::FileReject{id, "unsafe file name"}));
    }
  }
  // Nothing landed outside the download folder, and no partial file is left.
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  EXPECT_FALSE(fs::exists(dir.path() / "Downloads" / "x"));
  EXPECT_EQ(testing::folder_entries(ctx.download_dir),
            (std::vector<std::string>{"ab.txt", "evil.txt", "linebreak.txt", "report.txt", "x"}));
}

TEST_F(FileReceiving, AFailedCheckCancelsAndLeavesNoPartialFile) {
  const std::string data = "0123456789";
  struct Case {
    std::string what;
    std::vector<Message> after_offer;  // of 10 bytes, id 7
    Message reply;
  };
  const std::vector<Case> cases = {
      {"wrong checksum",
       {msg::FileChunk{7, 0, text_bytes(data)}, msg::FileEnd{7, sha256(std::string_view("012345678X"))}},
       msg::FileCancel{7, "checksum mismatch"}},
      {"chunks out of order",
       {msg::FileChunk{7, 0, text_bytes("01234")}, msg::FileChunk{7, 4, text_bytes("456789")}},
       msg::FileCancel{7, "chunk out of order: expected offset 5, got 4"}},
      {"more bytes than offered",
       {msg::FileChunk{7, 0, text_bytes(data)}, msg::FileChunk{7, 10, text_bytes("!")}},
       msg::FileCancel{7, "received more bytes than offered"}},
      {"an end before every byte",
       {msg::FileChunk{7, 0, text_bytes("012345")}, msg::FileEnd{7, sha256(std::string_view(data))}},
       msg::FileCancel{7, "size mismatch: expected 10, got 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(handle(msg::FileOffer{7, "a.txt", 10, std::nullopt}), Message(msg::FileAccept{7}));
    std::optional<Message> last;
    for (const auto& m : c.after_offer) last = handle(m);
    EXPECT_EQ(last, c.reply);
    EXPECT_TRUE(testing::folder_entries(ctx.download_dir).empty());
    // Later messages for the cancelled transfer are ignored.
    EXPECT_EQ(handle(msg::FileChunk{7, 10, text_bytes("x")}), std::nullopt);
    EXPECT_EQ(handle(msg::FileEnd{7, sha256(std::string_view(data))}), std::nullopt);
    EXPECT_TRUE(testing::folder_entries(ctx.download_dir).empty());
    EXPECT_TRUE(testing::folder_entries(records).empty());
  }
}

TEST_F(FileReceiving, ThePeersCancelsRejectionsAndUnknownIdsAreLogged) {
  ASSERT_EQ(handle(msg::FileOffer{9, "a.txt", 10, std::nullopt}), Message(msg::FileAccept{9}));
  ASSERT_EQ(handle(msg::FileChunk{9, 0, text_bytes("01234")}), std::nullopt);
  EXPECT_EQ(handle(msg::FileCancel{9, "stopped\nforged line"}), std::nullopt);
  EXPECT_TRUE(testing::folder_entries(ctx.download_dir).empty());
  EXPECT_TRUE(logs.has("warning transfer 9 cancelled by peer: stopped\\nforged line")) << logs.dump();
  EXPECT_EQ(handle(msg::FileReject{12, "unsafe file name"}), std::nullopt);
  EXPECT_TRUE(logs.has("warning transfer 12 rejected: unsafe file name")) << logs.dump();
  // Unknown ids: nothing happens, nothing is said.
  const auto before = logs.lines().size();
  EXPECT_EQ(handle(msg::FileChunk{77, 0, text_bytes("x")}), std::nullopt);
  EXPECT_EQ(handle(msg::FileEnd{77, sha256(std::string_view("x"))}), std::nullopt);
  EXPECT_EQ(handle(msg::FileAccept{77}), std::nullopt);
  EXPECT_EQ(logs.lines().size(), before);
  EXPECT_TRUE(testing::folder_entries(ctx.download_dir).empty());
}

TEST_F(FileReceiving, AProbeConfirmsOnlyAFileStoredWhole) {
  auto probe = [&](std::uint64_t id) { return handle(delivery_probe(id, std::nullopt)); };
  auto confirmed = [](std::uint64_t id) { return Message(msg::FileReject{id ^ PROBE_ID_BIT, "unsafe file name"}); };
  auto not_known = [](std::uint64_t id) {
    return Message(msg::FileCancel{id ^ PROBE_ID_BIT, "transfer not known to 'laptop'"});
  };
  ASSERT_EQ(send_whole(1, "kept.txt", "whole"), std::nullopt);
  ASSERT_EQ(send_whole(2, "empty.txt", ""), std::nullopt);
  ASSERT_EQ(handle(msg::FileOffer{3, "cut.txt", 10, std::nullopt}), Message(msg::FileAccept{3}));
  ASSERT_EQ(handle(msg::FileEnd{3, sha256(std::string_view(""))}),
            Message(msg::FileCancel{3, "size mismatch: expected 10, got 0"}));
  ASSERT_EQ(handle(msg::FileOffer{4, "dropped.txt", 10, std::nullopt}), Message(msg::FileAccept{4}));
  ASSERT_EQ(handle(msg::FileCancel{4, "never mind"}), std::nullopt);
  // Stored whole, then a new transfer with the same id that goes wrong.
  ASSERT_EQ(send_whole(5, "again.txt", "first"), std::nullopt);
  ASSERT_EQ(handle(msg::FileOffer{5, "again.txt", 10, std::nullopt}), Message(msg::FileAccept{5}));
  ASSERT_EQ(handle(msg::FileCancel{5, "never mind"}), std::nullopt);

  EXPECT_EQ(probe(1), confirmed(1));
  EXPECT_EQ(probe(2), confirmed(2));
  EXPECT_EQ(probe(3), not_known(3));
  EXPECT_EQ(probe(4), not_known(4));
  EXPECT_EQ(probe(5), not_known(5));
  EXPECT_EQ(probe(6), not_known(6));  // never offered
  EXPECT_EQ(probe(1), not_known(1));  // asked once
  // The greeting before a sender's first file asks about no transfer: answered as
  // every receiver answers it.
  EXPECT_EQ(handle(greeting_probe()), Message(msg::FileReject{GREETING_ID, "unsafe file name"}));
  EXPECT_EQ(testing::folder_entries(ctx.download_dir), (std::vector<std::string>{"again.txt", "empty.txt", "kept.txt"}));
}

TEST_F(FileReceiving, AnOfferWithTheIdOfATransferInProgressStartsItAgain) {
  ASSERT_EQ(handle(msg::FileOffer{3, "a.txt", 4, std::nullopt}), Message(msg::FileAccept{3}));
  ASSERT_EQ(handle(msg::FileChunk{3, 0, text_bytes("ab")}), std::nullopt);
  ASSERT_EQ(handle(msg::FileOffer{3, "a.txt", 4, std::nullopt}), Message(msg::FileAccept{3}));
  EXPECT_EQ(test::read_file(ctx.download_dir / ".a.txt.3.part"), "");
  ASSERT_EQ(handle(msg::FileChunk{3, 0, text_bytes("wxyz")}), std::nullopt);
  ASSERT_EQ(handle(msg::FileEnd{3, sha256(std::string_view("wxyz"))}), std::nullopt);
  EXPECT_EQ(test::read_file(ctx.download_dir / "a.txt"), "wxyz");
}

TEST_F(FileReceiving, ReceivingSwitchedOffRefusesEveryOffer) {
  ctx.enabled = false;
  EXPECT_EQ(handle(msg::FileOffer{1, "a.txt", 1, std::nullopt}),
            Message(msg::FileReject{1, "receiving files is turned off on 'laptop'"}));
  EXPECT_FALSE(fs::exists(ctx.download_dir));
}

TEST_F(FileReceiving, APlantedPartialNameOrAnUnwritableFolderRefusesTheOffer) {
  fs::create_directories(ctx.download_dir);
  const fs::path victim = dir.path() / "victim.txt";
  test::write_file(victim, "keep me");
  fs::create_symlink(victim, ctx.download_dir / ".a.txt.1.part");
  EXPECT_EQ(handle(msg::FileOffer{1, "a.txt", 1, std::nullopt}),
            Message(msg::FileReject{1, "File exists (os error 17)"}));
  EXPECT_EQ(test::read_file(victim), "keep me");

  ctx.download_dir = victim / "sub";  // a file where a folder should be
  EXPECT_EQ(handle(msg::FileOffer{2, "b.txt", 1, std::nullopt}),
            Message(msg::FileReject{2, "Not a directory (os error 20)"}));
}

TEST_F(FileReceiving, AVerifiedFileThatCannotTakeItsNameIsKeptAndTheSenderIsTold) {
  // The download folder is taken away while the file arrives.
  ASSERT_EQ(handle(msg::FileOffer{8, "a.txt", 2, std::nullopt}), Message(msg::FileAccept{8}));
  ASSERT_EQ(handle(msg::FileChunk{8, 0, text_bytes("ok")}), std::nullopt);
  const fs::path moved = dir.path() / "moved away";
  fs::rename(ctx.download_dir, moved);
  EXPECT_EQ(handle(msg::FileEnd{8, sha256(std::string_view("ok"))}),
            Message(msg::FileCancel{8, "'laptop' could not store a.txt: No such file or directory (os error 2)"}));
  EXPECT_TRUE(logs.has("warning rename failed: No such file or directory (os error 2); the received file is kept as " +
                       (ctx.download_dir / ".a.txt.8.part").string()))
      << logs.dump();
  EXPECT_EQ(test::read_file(moved / ".a.txt.8.part"), "ok");

  // Every name the move tries is taken at the moment of the move (links to nothing
  // look free until then): the verified file stays under its partial name, and no
  // cleanup of a later start takes it.
  fs::create_directories(ctx.download_dir);
  for (int n = 0; n < 100; ++n)
    fs::create_symlink(dir.path() / "nothing",
                       ctx.download_dir / (n == 0 ? "b.txt" : "b (" + std::to_string(n) + ").txt"));
  EXPECT_EQ(send_whole(9, "b.txt", "whole"),
            Message(msg::FileCancel{9, "'laptop' could not store b.txt: File exists (os error 17)"}));
  const fs::path kept = ctx.download_dir / ".b.txt.9.part";
  EXPECT_TRUE(
      logs.has("warning rename failed: File exists (os error 17); the received file is kept as " + kept.string()))
      << logs.dump();
  remove_partial_files_of_earlier_runs(records);
  EXPECT_EQ(test::read_file(kept), "whole");
  EXPECT_TRUE(testing::folder_entries(records).empty());
}

TEST_F(FileReceiving, UnfinishedTransfersEndWithTheirContext) {
  {
    TransferContext lane;
    lane.download_dir = ctx.download_dir;
    ASSERT_EQ(handle_file_message(msg::FileOffer{1, "a.txt", 10, std::nullopt}, lane), Message(msg::FileAccept{1}));
    ASSERT_EQ(testing::folder_entries(ctx.download_dir), std::vector<std::string>{".a.txt.1.part"});
  }
  EXPECT_TRUE(testing::folder_entries(ctx.download_dir).empty());
}

TEST_F(FileReceiving, ANameTakenAtTheMomentOfTheMoveIsNeverReplaced) {
  // Links to nothing look free to the name check and are there at the move, as a
  // file another program creates in between would be.
  fs::create_directories(ctx.download_dir);
  fs::create_symlink(dir.path() / "nothing", ctx.download_dir / "r.txt");
  fs::create_symlink(dir.path() / "nothing", ctx.download_dir / "r (1).txt");
  EXPECT_EQ(send_whole(1, "r.txt", "ours"), std::nullopt);
  EXPECT_EQ(test::read_file(ctx.download_dir / "r (2).txt"), "ours");
  EXPECT_TRUE(fs::is_symlink(ctx.download_dir / "r.txt"));
  EXPECT_TRUE(fs::is_symlink(ctx.download_dir / "r (1).txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "nothing"));
}

TEST_F(FileReceiving, ANameTooLongForTheSystemArrivesShortenedWithItsExtension) {
  // 130 two-byte characters and ".txt": 264 bytes, past the 255 a file name may have.
  std::string name;
  for (int i = 0; i < 130; ++i) name += "\u00e9";
  name += ".txt";
  EXPECT_EQ(send_whole(21, name, "long"), std::nullopt);
  std::string shortened;
  for (int i = 0; i < 125; ++i) shortened += "\u00e9";
  shortened += ".txt";
  EXPECT_EQ(testing::folder_entries(ctx.download_dir), std::vector<std::string>{shortened});
  EXPECT_EQ(test::read_file(ctx.download_dir / shortened), "long");
  EXPECT_TRUE(logs.has("info received " + (ctx.download_dir / shortened).string())) << logs.dump();
}

TEST_F(FileReceiving, WindowsDeviceNamesArriveUnderASafeName) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"CON", "_CON"},
                                                                  {"NUL", "_NUL"},
                                                                  {"LPT1.log", "_LPT1.log"},
                                                                  {"con .txt", "_con .txt"},
                                                                  {"nul.tar.gz", "_nul.tar.gz"},
                                                                  {"CONIN$", "_CONIN$"},
                                                                  {"aux.txt", "_aux.txt"},
                                                                  {"COM1", "_COM1"}};
  std::uint64_t id = 40;
  for (const auto& [offered, stored] : cases) {
    SCOPED_TRACE(offered);
    EXPECT_EQ(send_whole(++id, offered, offered), std::nullopt);
    EXPECT_EQ(test::read_file(ctx.download_dir / stored), offered);
  }
  EXPECT_EQ(testing::folder_entries(ctx.download_dir).size(), cases.size());
}

TEST_F(FileReceiving, OpenTransfersAreLimitedPerConnectionAndInTotal) {
  // One connection: the offer past the limit is refused, with nothing created for it.
  for (std::uint64_t id = 1; id <= MAX_INCOMING_PER_CONNECTION; ++id)
    ASSERT_EQ(handle(msg::FileOffer{id, "a.txt", 10, std::nullopt}), Message(msg::FileAccept{id}));
  EXPECT_EQ(handle(msg::FileOffer{1000, "a.txt", 10, std::nullopt}),
            Message(msg::FileReject{1000,
                                    "'laptop' is already receiving 32 files from this computer; send it again "
                                    "when one is done"}));
  EXPECT_EQ(testing::folder_entries(ctx.download_dir).size(), MAX_INCOMING_PER_CONNECTION);
  // A restarted offer keeps its place; a finished transfer frees one.
  EXPECT_EQ(handle(msg::FileOffer{1, "a.txt", 2, std::nullopt}), Message(msg::FileAccept{1}));
  ASSERT_EQ(handle(msg::FileChunk{1, 0, text_bytes("ok")}), std::nullopt);
  ASSERT_EQ(handle(msg::FileEnd{1, sha256(std::string_view("ok"))}), std::nullopt);
  EXPECT_EQ(handle(msg::FileOffer{1001, "b.txt", 1, std::nullopt}), Message(msg::FileAccept{1001}));

  // Other connections of the same role share the total.
  std::vector<TransferContext> others(MAX_INCOMING_TOTAL / MAX_INCOMING_PER_CONNECTION);
  std::size_t accepted = MAX_INCOMING_PER_CONNECTION, refused = 0;
  std::uint64_t id = 2000;
  for (auto& other : others) {
    other.download_dir = ctx.download_dir;
    other.self_name = "laptop";
    other.all_incoming = ctx.all_incoming;
    for (std::size_t i = 0; i < MAX_INCOMING_PER_CONNECTION; ++i) {
      auto reply = handle_file_message(msg::FileOffer{++id, "c.txt", 10, std::nullopt}, other);
      if (reply == Message(msg::FileAccept{id})) {
        ++accepted;
      } else {
        EXPECT_EQ(reply, Message(msg::FileReject{id,
                                                 "'laptop' is already receiving 128 files; send it again when "
                                                 "one is done"}));
        ++refused;
      }
    }
  }
  EXPECT_EQ(accepted, MAX_INCOMING_TOTAL);
  EXPECT_EQ(refused, MAX_INCOMING_PER_CONNECTION);
  // Places come back when a connection's transfers end.
  others.clear();
  EXPECT_EQ(ctx.all_incoming->open.load(), MAX_INCOMING_PER_CONNECTION);
}

// Copies the files of `from` into `to`, replacing those of the same name.
void copy_files(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// What a receiver that was killed while writing `partial` leaves behind: the file,
// closed, and its record.
void leave_as_if_killed(const fs::path& records, const fs::path& partial, std::string_view data) {
  const fs::path saved = records.parent_path() / "records as left";
  {
    auto file = PartialFile::create(partial);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_FALSE(file->write_all(text_bytes(data)));
    auto record = PartialRecord::note(records, partial, file->identity());
    ASSERT_TRUE(record) << record.error().message();
    copy_files(records, saved);
  }  // a process's end closes the file; the record outlives it
  copy_files(saved, records);
  fs::remove_all(saved);
}

TEST_F(FileReceiving, AtStartOnlyPartialFilesThatAnEarlierRunRecordedAndLeftAreRemoved) {
  const fs::path folder = ctx.download_dir;
  fs::create_directories(folder);
  // Left by killed receivers.
  leave_as_if_killed(records, folder / ".a.txt.ff.part", "left");
  leave_as_if_killed(records, folder / ".report (1).pdf.1234abcd.part", "left");
  // Left too, but its name now belongs to another file, a link, a folder.
  leave_as_if_killed(records, folder / ".replaced.txt.1.part", "left");
  fs::remove(folder / ".replaced.txt.1.part");
  test::write_file(folder / ".replaced.txt.1.part", "the user's");
  test::write_file(dir.path() / "victim.txt", "keep me");
  leave_as_if_killed(records, folder / ".link.txt.2.part", "left");
  fs::remove(folder / ".link.txt.2.part");
  fs::create_symlink(dir.path() / "victim.txt", folder / ".link.txt.2.part");
  leave_as_if_killed(records, folder / ".dir.3.part", "left");
  fs::remove(folder / ".dir.3.part");
  fs::create_directory(folder / ".dir.3.part");
  // Left, then removed by the user.
  leave_as_if_killed(records, folder / ".gone.txt.4.part", "left");
  fs::remove(folder / ".gone.txt.4.part");
  // Being written by a running receiver that shares the data folder.
  const fs::path live = folder / ".live.bin.5.part";
  auto live_file = PartialFile::create(live);
  ASSERT_TRUE(live_file);
  auto live_record = PartialRecord::note(records, live, live_file->identity());
  ASSERT_TRUE(live_record);
  // Files that only look like partial files: a user's own, a received one.
  test::write_file(folder / ".notes.txt.1a2b.part", "the user's");
  test::write_file(folder / ".report.2024.part", "received");
  ASSERT_EQ(testing::folder_entries(records).size(), 7u);

  remove_partial_files_of_earlier_runs(records);
  EXPECT_EQ(testing::folder_entries(folder),
            (std::vector<std::string>{".dir.3.part", ".link.txt.2.part", ".live.bin.5.part", ".notes.txt.1a2b.part",
                                      ".replaced.txt.1.part", ".report.2024.part"}));
  for (const char* name : {".a.txt.ff.part", ".report (1).pdf.1234abcd.part"})
    EXPECT_TRUE(
        logs.has(std::string("info removed a partial file left by an earlier run: ") + (folder / name).string()))
        << name << logs.dump();
  EXPECT_EQ(test::read_file(folder / ".replaced.txt.1.part"), "the user's");
  EXPECT_EQ(test::read_file(dir.path() / "victim.txt"), "keep me");
  // Only the running transfer's record is left; its file goes at a later start.
  EXPECT_EQ(testing::folder_entries(records).size(), 1u);
  (void)live_file->close();
  remove_partial_files_of_earlier_runs(records);
  EXPECT_FALSE(fs::exists(live));
  EXPECT_TRUE(testing::folder_entries(records).empty());

  // Receiving removes nothing that is not its own.
  EXPECT_EQ(send_whole(6, "new.txt", "new"), std::nullopt);
  EXPECT_EQ(testing::folder_entries(folder),
            (std::vector<std::string>{".dir.3.part", ".link.txt.2.part", ".notes.txt.1a2b.part", ".replaced.txt.1.part",
                                      ".report.2024.part", "new.txt"}));
}

}  // namespace
}  // namespace corvane
