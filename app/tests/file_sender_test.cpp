// The file sender against a file queue whose messages a real receiver handles, its
// answers coming back as they would over a connection.
#include "services/files/file_sender.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include "corvane/core/sha256.hpp"
#include "corvane/proto/codec.hpp"
#include "corvane/testing/runtime.hpp"
#include "services/files/file_receiver.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(TransferIds, TimeCounterAndProcess) {
  EXPECT_EQ(make_transfer_id(0, 0, 0), 0u);
  EXPECT_EQ(make_transfer_id(0x1000, 0, 0x55), 0x1055u);
  EXPECT_EQ(make_transfer_id(0, 1, 7), (1ull << 48) | 7u);
  EXPECT_EQ(make_transfer_id(0xFFFF000000000000ull, 1, 0), 0xFFFE000000000000ull);
  // Two transfers in the same nanosecond differ by their counter.
  EXPECT_NE(make_transfer_id(12345, 0, 99), make_transfer_id(12345, 1, 99));
  EXPECT_NE(new_transfer_id(), new_transfer_id());
}

TEST(OfferedName, LastComponentOrFile) {
  EXPECT_EQ(offered_name("/home/a/report.pdf"), "report.pdf");
  EXPECT_EQ(offered_name("relative/ünïcode.txt"), "ünïcode.txt");
  EXPECT_EQ(offered_name("/"), "file");
  EXPECT_EQ(offered_name("/a/bad\xff.txt"), "bad\xef\xbf\xbd.txt");
}

TEST(ChunkSize, AChunksFrameFillsTwoTlsRecordsAtMost) {
  // The largest number and offset a chunk can carry make its frame longest.
  const auto frame = encode_frame(msg::FileChunk{~0ull, ~0ull, std::vector<std::uint8_t>(FILE_SEND_CHUNK_SIZE, 0xAB)});
  ASSERT_TRUE(frame.has_value());
  EXPECT_LE(frame->size(), 2 * TLS_RECORD_PLAINTEXT);
  EXPECT_GT(frame->size(), TLS_RECORD_PLAINTEXT);
}

// What the peer does with the messages: receive them, answer, or stay silent. Grows
// and Shrinks receive too, but change the file being sent once its offer arrives.
// CorruptsLate finishes the end message only when the next message arrives (or
// none does): its cancel comes late. LeavesAfterward answers everything, then its
// connection ends; LeavesAtEnd stores the file but its connection ends before it
// answers what follows the end.
enum class Peer { Receives, Silent, Corrupts, Grows, Shrinks, CorruptsLate, LeavesAfterward, LeavesAtEnd };

class FileSending : public ::testing::Test {
 protected:
  // Sends `path` to a peer; the reply text, or the error text prefixed with "err: ".
  std::string send(const fs::path& path, Peer peer = Peer::Receives) {
    auto queue = make_channel<Message>(8, rt.executor());
    auto reply = make_channel<ControlReply>(1, rt.executor());
    SendJob job{path, Caller{}, std::nullopt, std::move(queue.tx), outgoing, "laptop#1", "laptop", std::move(reply.tx),
                2s};
    // The receiving side, on the same runtime.
    auto receive = [](Receiver<Message> in, TransferContext& ctx, std::shared_ptr<OutgoingTransfers> answers, Peer p,
                      std::vector<Message>& seen, fs::path source) -> asio::awaitable<void> {
      std::optional<Message> held;
      bool left = false;
      while (auto m = co_await in.recv()) {
        if (left) continue;
        if (std::holds_alternative<msg::FileOffer>(*m) && p == Peer::Grows)
          fs::resize_file(source, fs::file_size(source) + 1000);
        if (std::holds_alternative<msg::FileOffer>(*m) && p == Peer::Shrinks) fs::resize_file(source, 0);
        if (auto* chunk = std::get_if<msg::FileChunk>(&*m);
            chunk && (p == Peer::Corrupts || p == Peer::CorruptsLate) && chunk->offset == 0)
          chunk->data[0] ^= 1;
        seen.push_back(*m);
        if (p == Peer::Silent) continue;
        if (held) {
          if (auto answer = handle_file_message(*held, ctx)) answers->answer("laptop#1", *answer);
          held.reset();
        }
        if (std::holds_alternative<msg::FileEnd>(*m) && p == Peer::CorruptsLate) {
          held = *m;
          continue;
        }
        if (auto answer = handle_file_message(*m, ctx)) answers->answer("laptop#1", *answer);
        const bool ended = std::holds_alternative<msg::FileEnd>(*m);
        const bool probe = std::holds_alternative<msg::FileOffer>(*m) && std::get<msg::FileOffer>(*m).name.empty();
        if ((ended && p == Peer::LeavesAtEnd) || (probe && p == Peer::LeavesAfterward)) {
          answers->peer_gone("laptop#1", "channel closed");
          left = true;
        }
      }
      if (held)
        if (auto answer = handle_file_message(*held, ctx)) answers->answer("laptop#1", *answer);
    };
    auto receiving = rt.start(receive(std::move(queue.rx), ctx, outgoing, peer, seen, path));
    rt.run(send_request_task(std::move(job)));
    // The job's end closed the queue: the receiving side has seen everything.
    if (receiving.wait_for(10s) != std::future_status::ready) return "(receiver still running)";
    std::optional<ControlReply> got;
    if (reply.rx.try_recv(got) != RecvStatus::Item) return "(no reply)";
    return *got ? **got : "err: " + got->error();
  }

  std::size_t chunks_seen() const {
    return std::count_if(seen.begin(), seen.end(),
                         [](const Message& m) { return std::holds_alternative<msg::FileChunk>(m); });
  }

  testing::Runtime rt;
  testing::TempDir dir;
  TransferContext ctx = [&] {
    TransferContext c;
    c.download_dir = dir.path() / "in";
    c.self_name = "laptop";
    return c;
  }();
  std::shared_ptr<OutgoingTransfers> outgoing = std::make_shared<OutgoingTransfers>();
  std::vector<Message> seen;
};

TEST_F(FileSending, AFileTheReceiverTakesIsReportedSentOnceItsProbeIsRefused) {
  std::string content(3 * FILE_SEND_CHUNK_SIZE + 17, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  test::write_file(dir.path() / "big.bin", content);
  EXPECT_EQ(send(dir.path() / "big.bin"), fmt::format("sent {} bytes to laptop", content.size()));
  EXPECT_EQ(test::read_file(dir.path() / "in" / "big.bin"), content);
  ASSERT_EQ(seen.size(), 7u);
  const auto& offer = std::get<msg::FileOffer>(seen[0]);
  EXPECT_EQ(offer.name, "big.bin");
  EXPECT_EQ(offer.size, content.size());
  EXPECT_EQ(offer.to, std::nullopt);
  std::uint64_t offset = 0;
  for (std::size_t i = 1; i <= 4; ++i) {
    const auto& chunk = std::get<msg::FileChunk>(seen[i]);
    EXPECT_EQ(chunk.id, offer.id);
    EXPECT_EQ(chunk.offset, offset);
    EXPECT_EQ(chunk.data.size(), i < 4 ? FILE_SEND_CHUNK_SIZE : 17u);
    offset += chunk.data.size();
  }
  EXPECT_EQ(std::get<msg::FileEnd>(seen[5]).sha256, sha256(std::string_view(content)));
  // The probe: an offer no receiver takes, which it answers only after the end.
  EXPECT_EQ(seen[6], Message(msg::FileOffer{offer.id ^ (1ull << 63), "", 0, std::nullopt}));
}

TEST_F(FileSending, ALateCancelOrALostConnectionIsNeverReportedAsSuccess) {
  const std::string content(2 * FILE_CHUNK_SIZE, 'c');
  test::write_file(dir.path() / "late.bin", content);
  // The receiver's final check fails after a while: still the sender's error.
  EXPECT_EQ(send(dir.path() / "late.bin", Peer::CorruptsLate), "err: 'laptop' cancelled the transfer: checksum mismatch");
  EXPECT_TRUE(testing::folder_entries(dir.path() / "in").empty());

  // The receiver stored the file, then its connection ended before it answered the
  // probe: the file may well be there, and the answer says it was not confirmed.
  seen.clear();
  EXPECT_EQ(send(dir.path() / "late.bin", Peer::LeavesAtEnd),
            "err: sent 524288 bytes, but laptop did not confirm that the file arrived (channel closed)");
  EXPECT_EQ(test::read_file(dir.path() / "in" / "late.bin"), content);
}

TEST_F(FileSending, AReceiverThatLeavesRightAfterTakingTheFileIsASuccess) {
  test::write_file(dir.path() / "one.bin", "whole");
  EXPECT_EQ(send(dir.path() / "one.bin", Peer::LeavesAfterward), "sent 5 bytes to laptop");
  EXPECT_EQ(test::read_file(dir.path() / "in" / "one.bin"), "whole");
}

TEST_F(FileSending, EmptyAndOneChunkFiles) {
  test::write_file(dir.path() / "empty", "");
  EXPECT_EQ(send(dir.path() / "empty"), "sent 0 bytes to laptop");
  EXPECT_EQ(chunks_seen(), 0u);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(std::get<msg::FileEnd>(seen[seen.size() - 2]).sha256, sha256(std::string_view("")));
  EXPECT_EQ(test::read_file(dir.path() / "in" / "empty"), "");

  seen.clear();
  test::write_file(dir.path() / "exact", std::string(FILE_SEND_CHUNK_SIZE, 'x'));
  EXPECT_EQ(send(dir.path() / "exact"), fmt::format("sent {} bytes to laptop", FILE_SEND_CHUNK_SIZE));
  EXPECT_EQ(chunks_seen(), 1u);
}

TEST_F(FileSending, TheReceiversRefusalOrCancelIsTheError) {
  const std::string content(4 * FILE_CHUNK_SIZE, 'r');
  test::write_file(dir.path() / "a.txt", content);
  EXPECT_EQ(send(dir.path() / "a.txt", Peer::Corrupts), "err: 'laptop' cancelled the transfer: checksum mismatch");
  EXPECT_FALSE(fs::exists(dir.path() / "in" / "a.txt"));

  // Refused at the offer: the send stops instead of streaming the whole file.
  seen.clear();
  ctx.enabled = false;
  const std::string large(64 * FILE_CHUNK_SIZE, 'l');
  test::write_file(dir.path() / "large.bin", large);
  EXPECT_EQ(send(dir.path() / "large.bin"), "err: receiving files is turned off on 'laptop'");
  EXPECT_LT(chunks_seen(), 64u);
  EXPECT_FALSE(std::holds_alternative<msg::FileEnd>(seen.back()));
}

TEST_F(FileSending, AFileThatChangesWhileSentIsCancelledByTheReceiverAndReportedSo) {
  // More chunks than the file queue holds: the offer arrives before the sender is done.
  const std::uint64_t size = 16 * FILE_CHUNK_SIZE;
  test::write_file(dir.path() / "grows.bin", std::string(size, 'g'));
  EXPECT_EQ(send(dir.path() / "grows.bin", Peer::Grows),
            "err: 'laptop' cancelled the transfer: received more bytes than offered");
  const auto& offer = std::get<msg::FileOffer>(seen.front());
  EXPECT_EQ(offer.size, size);

  seen.clear();
  test::write_file(dir.path() / "shrinks.bin", std::string(size, 's'));
  const std::string shrunk = send(dir.path() / "shrinks.bin", Peer::Shrinks);
  EXPECT_TRUE(
      shrunk.starts_with("err: 'laptop' cancelled the transfer: size mismatch: expected " + std::to_string(size) + ", got "))
      << shrunk;
  EXPECT_EQ(std::get<msg::FileOffer>(seen.front()).size, size);
  EXPECT_TRUE(testing::folder_entries(dir.path() / "in").empty());
}

TEST_F(FileSending, APeerThatNeverAnswersIsAnError) {
  test::write_file(dir.path() / "a.txt", "abc");
  EXPECT_EQ(send(dir.path() / "a.txt", Peer::Silent), "err: no answer to the offer from laptop");
}

TEST_F(FileSending, WhatCannotBeOpenedIsNotOffered) {
  fs::create_directories(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (const char* name : {"missing.txt", "folder", "fifo"}) {
    SCOPED_TRACE(name);
    seen.clear();
    EXPECT_EQ(send(dir.path() / name), "err: opening " + (dir.path() / name).string());
    EXPECT_TRUE(seen.empty());
  }
}

TEST_F(FileSending, AClosedQueueOrAGoneConnectionIsChannelClosed) {
  test::write_file(dir.path() / "a.txt", "abc");
  auto reply = make_channel<ControlReply>(1, rt.executor());
  auto closed = make_channel<Message>(8, rt.executor());
  closed.rx.close();
  SendJob job{dir.path() / "a.txt", Caller{}, "desk", std::move(closed.tx), outgoing, "p", "desk", std::move(reply.tx)};
  // Nobody is there to tell why the connection ended.
  job.end_reason_wait = 0s;
  rt.run(send_request_task(std::move(job)));
  std::optional<ControlReply> got;
  ASSERT_EQ(reply.rx.try_recv(got), RecvStatus::Item);
  EXPECT_EQ(*got, ControlReply(std::unexpected("channel closed")));

  // Everything queued, then the connection goes before the quiet time is over.
  auto reply2 = make_channel<ControlReply>(1, rt.executor());
  auto queue = make_channel<Message>(8, rt.executor());
  auto running = rt.start(send_request_task(SendJob{dir.path() / "a.txt", Caller{}, "desk", std::move(queue.tx),
                                                    outgoing, "p", "desk", std::move(reply2.tx), 5s}));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (queue.rx.size() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(queue.rx.size(), 4u);
  outgoing->peer_gone("p", "channel closed");
  ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(reply2.rx.try_recv(got), RecvStatus::Item);
  EXPECT_EQ(*got, ControlReply(std::unexpected("sent 3 bytes, but desk did not confirm that the file arrived "
                                               "(channel closed)")));
}

}  // namespace
}  // namespace corvane
