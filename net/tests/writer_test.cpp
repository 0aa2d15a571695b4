/*
 * Checks how a writer task turns two bounded queues, control and file, into one stream of frames.
 * A test queues messages through the senders, starts the task on the server end of a connection,
 * then reads frames at the client end and compares them with what was queued. Filling the queues
 * before the start keeps the outcome free of timing, since nothing drains them until then. The
 * cases cover priority between the queues, messages beyond the bound, and the ways the task ends:
 * losing either kind of sender, or a failed write.
 */
#include "corvane/net/writer.hpp"

#include <gtest/gtest.h>

#include "corvane/net/framed.hpp"
#include "corvane/testing/eventually.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Runtime;

// The low byte of the id fills the payload, so id 7 gives sixteen 0x07 bytes and comparing whole
// messages also catches data delivered under the wrong id.
msg::FileChunk filled_chunk(std::uint64_t id, std::size_t size = 16) {
  msg::FileChunk c;
  c.id = id;
  c.data.assign(size, static_cast<std::uint8_t>(id));
  return c;
}

// A writer on the server end of a connection; the client end reads.
struct WriterLink {
  // Must stay the first member: the connection and the queues are initialized from it, and it is
  // destroyed after them.
  Runtime rt;
  test::TlsPair pair = test::connect_pair(rt);
  WriterQueues queues = make_writer_queues(rt.executor());
  FramedReader reader{ReadHalf{pair.client.stream}};
  std::future<void> writer;

  // Moves the inbox out of `queues`, so call it once per link. The senders stay behind and can be
  // used before and after the start.
  void start_writer() { writer = rt.start(writer_task(WriteHalf{pair.server.stream}, std::move(queues.inbox))); }
  Message read() {
    // Blocks until a frame arrives, so ask only for messages that are expected. A failed read and
    // a read without a message both throw, which fails the test.
    auto got = rt.run(reader.read_frame());
    if (!got || !*got) throw std::runtime_error("read failed");
    return std::move(**got);
  }
  bool writer_stopped(std::chrono::milliseconds within) { return writer.wait_for(within) == std::future_status::ready; }
};

TEST(Writer, ControlMessageOvertakesQueuedFileMessages) {
  WriterLink link;
  auto& q = link.queues.senders;
  // The first chunk is large enough to keep the writer busy while the peer does not read.
  ASSERT_EQ(q.files.try_send(filled_chunk(0, 4 << 20)), SendStatus::Ok);
  link.start_writer();
  // With room for eight these are ids 1 to 7, which fit beside chunk 0 even if the writer has not
  // taken it yet.
  for (std::uint64_t id = 1; id < FILE_QUEUE_CAPACITY; ++id)
    ASSERT_EQ(q.files.try_send(filled_chunk(id)), SendStatus::Ok);
  // The last place frees once the writer has taken the first chunk.
  ASSERT_TRUE(
      testing::eventually([&] { return q.files.try_send(filled_chunk(FILE_QUEUE_CAPACITY)) == SendStatus::Ok; }, 10s));
  // Queued last but expected second: the writer is still busy with chunk 0 and looks at control
  // before it takes the next file message.
  ASSERT_EQ(q.control.try_send(msg::MouseMove{1, 1}), SendStatus::Ok);

  std::vector<std::string> order;
  // Chunks 0 to FILE_QUEUE_CAPACITY plus the one move: ten frames for a capacity of eight.
  for (std::size_t i = 0; i < FILE_QUEUE_CAPACITY + 2; ++i) {
    Message m = link.read();
    if (auto* c = std::get_if<msg::FileChunk>(&m))
      order.push_back("chunk" + std::to_string(c->id));
    else
      order.push_back(std::string(message_kind_name(m)));
  }
  std::vector<std::string> expected{"chunk0", "MouseMove"};
  for (std::uint64_t id = 1; id <= FILE_QUEUE_CAPACITY; ++id) expected.push_back("chunk" + std::to_string(id));
  EXPECT_EQ(order, expected);
}

TEST(Writer, FullControlQueueDropsWhileFileSendsWait) {
  WriterLink link;
  auto& q = link.queues.senders;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(CONTROL_QUEUE_CAPACITY); ++i)
    ASSERT_EQ(q.control.try_send(msg::MouseMove{i, 0}), SendStatus::Ok);
  EXPECT_EQ(q.control.try_send(msg::MouseMove{-1, 0}), SendStatus::Full);

  auto files = q.files;
  // The sender is a parameter, not a capture: the coroutine frame keeps its own copy of a
  // parameter, while captures live in the lambda object, which may be gone when the coroutine
  // resumes.
  auto sender = link.rt.start([](Sender<Message> tx) -> asio::awaitable<bool> {
    for (std::uint64_t id = 0; id <= FILE_QUEUE_CAPACITY; ++id)
      if (!co_await tx.send(filled_chunk(id))) co_return false;
    co_return true;
  }(files));
  EXPECT_EQ(sender.wait_for(200ms), std::future_status::timeout);  // the ninth waits for room

  link.start_writer();
  ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(sender.get());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(CONTROL_QUEUE_CAPACITY); ++i)
    ASSERT_EQ(link.read(), Message(msg::MouseMove{i, 0}));  // the dropped one never comes
  // Includes the chunk that had to wait, in its original place.
  for (std::uint64_t id = 0; id <= FILE_QUEUE_CAPACITY; ++id) ASSERT_EQ(link.read(), Message(filled_chunk(id)));
}

TEST(Writer, DroppingControlSendersStopsItWithFileMessagesQueued) {
  WriterLink link;
  auto& q = link.queues.senders;
  for (std::uint64_t id = 0; id < FILE_QUEUE_CAPACITY; ++id)
    ASSERT_EQ(q.files.try_send(filled_chunk(id)), SendStatus::Ok);
  // `q` is a reference, so this drops the link's own control sender and closes that queue before
  // the writer first looks at it.
  q.control.reset();
  link.start_writer();
  ASSERT_TRUE(link.writer_stopped(5s));
  EXPECT_EQ(q.files.try_send(filled_chunk(99)), SendStatus::Closed);
  // Nothing was written: the next frame the peer sees is one written directly.
  WriteHalf direct{link.pair.server.stream};
  // Writing directly is possible only because the writer has stopped; two writers on one stream
  // could mix their frames. A chunk sent earlier would be read here in place of the heartbeat.
  ASSERT_TRUE(link.rt.run(write_frame(direct, msg::Heartbeat{})));
  EXPECT_EQ(link.read(), Message(msg::Heartbeat{}));
}

TEST(Writer, DroppingFileSendersStopsItOnceControlIsDrained) {
  WriterLink link;
  auto& q = link.queues.senders;
  ASSERT_EQ(q.control.try_send(msg::MouseMove{1, 2}), SendStatus::Ok);
  ASSERT_EQ(q.control.try_send(msg::Heartbeat{}), SendStatus::Ok);
  // Unlike losing the control senders, this does not discard what waits in the other queue: both
  // control messages still arrive before the writer stops.
  q.files.reset();
  link.start_writer();
  EXPECT_EQ(link.read(), Message(msg::MouseMove{1, 2}));
  EXPECT_EQ(link.read(), Message(msg::Heartbeat{}));
  ASSERT_TRUE(link.writer_stopped(5s));
  EXPECT_EQ(q.control.try_send(msg::Heartbeat{}), SendStatus::Closed);
}

TEST(Writer, WriteErrorLogsOneLineAndStops) {
  testing::LogCapture capture;
  WriterLink link;
  auto& q = link.queues.senders;
  link.start_writer();
  link.pair.client.stream->close();
  // Keep feeding until a write fails (the first ones may still be accepted by TCP).
  for (int i = 0; i < 500 && !link.writer_stopped(10ms); ++i) q.control.try_send(filled_chunk(1, 64 << 10));
  // The loop above waits up to 10 ms per pass, about 5 s in all, and ignores send results because
  // the queue may fill or close meanwhile.
  ASSERT_TRUE(link.writer_stopped(5s));
  std::vector<std::string> closed;
  for (const auto& l : capture.lines())
    if (l.find("writer closed: ") != std::string::npos) closed.push_back(l);
  // One line, however many messages were still queued when the write failed.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].rfind("debug writer closed: io: ", 0), 0u) << closed[0];
  EXPECT_EQ(q.control.try_send(msg::Heartbeat{}), SendStatus::Closed);
}

TEST(Writer, UnframeableMessageIsSkippedWithAWarning) {
  testing::LogCapture capture;
  WriterLink link;
  auto& q = link.queues.senders;
  // The queue accepts it because its bound counts messages, not bytes; the size matters only when
  // the writer builds the frame.
  ASSERT_EQ(q.control.try_send(filled_chunk(1, MAX_FRAME_LEN + 1)), SendStatus::Ok);
  ASSERT_EQ(q.control.try_send(msg::MouseMove{3, 4}), SendStatus::Ok);
  link.start_writer();
  EXPECT_EQ(link.read(), Message(msg::MouseMove{3, 4}));
  // A zero wait just polls: the writer must still be running after the skip.
  EXPECT_FALSE(link.writer_stopped(0ms));
  auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("warning dropping a FileChunk message that cannot be framed: frame: ", 0), 0u) << lines[0];
}

// Sequence number 0 is a reset. In {5, 0, 2, 3} the reset removes 5, 2 queues behind it and 3
// replaces 2, leaving {0, 3}.
struct SupersedeCase {
  const char* name;
  std::vector<std::uint64_t> pushed;     // clipboard contents, in order, with input between them
  std::vector<std::uint64_t> delivered;  // what the peer gets
};

TEST(Writer, ANewerClipboardContentReplacesTheOneStillQueued) {
  // A peer that does not read keeps at most one content waiting (two after a
  // reset), never every content sent meanwhile; input is kept whole.
  const SupersedeCase cases[] = {
      {"each newer one replaces the queued one", {1, 2, 3, 4, 5, 6, 7, 8}, {8}},
      {"one numbered below the queued one is stale behind it", {5, 3}, {5}},
      {"a reset drops what was queued before it", {5, 6, 0}, {0}},
      {"after a reset the next content follows it", {5, 0, 2, 3}, {0, 3}},
      {"a second reset replaces the first", {0, 4, 0}, {0}},
  };
  for (const auto& c : cases) {
    WriterLink link;
    auto& q = link.queues.senders;
    std::int32_t x = 0;
    for (std::uint64_t seq : c.pushed) {
      push_clipboard(q.control,
                     msg::ClipboardUpdate{seq, ClipText{std::string(1 << 20, static_cast<char>('a' + seq))}});
      // The move after each content means a replaced content is not at the tail of the queue, so
      // the search has to look past input.
      push_input(q.control, msg::MouseMove{x++, 0});
    }
    // Marks the end for the read loop, which cannot know how many contents survive.
    push_input(q.control, msg::Heartbeat{});
    link.start_writer();
    std::vector<std::uint64_t> seqs;
    std::int32_t moves = 0;
    for (Message m = link.read(); !std::holds_alternative<msg::Heartbeat>(m); m = link.read()) {
      if (auto* u = std::get_if<msg::ClipboardUpdate>(&m)) {
        seqs.push_back(u->seq);
        // Each content repeats a letter derived from its number, so a new number paired with old
        // text would show.
        EXPECT_EQ(std::get<ClipText>(u->content).text, std::string(1 << 20, static_cast<char>('a' + u->seq))) << c.name;
      } else {
        ASSERT_EQ(m, Message(msg::MouseMove{moves++, 0})) << c.name;
      }
    }
    EXPECT_EQ(seqs, c.delivered) << c.name;
    EXPECT_EQ(moves, x) << c.name;
  }
}

TEST(Writer, AClipboardContentFindingTheQueueFullIsDroppedWithTheWarning) {
  testing::LogCapture capture;
  WriterLink link;
  auto& q = link.queues.senders;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(CONTROL_QUEUE_CAPACITY); ++i)
    push_input(q.control, msg::MouseMove{i, 0});
  // No older content is queued that this one could replace, so it needs a free place and finds
  // none.
  push_clipboard(q.control, msg::ClipboardUpdate{1, ClipText{"late"}});
  EXPECT_TRUE(capture.has("warning input queue full or closed; dropping event")) << capture.dump();
  link.start_writer();
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(CONTROL_QUEUE_CAPACITY); ++i)
    ASSERT_EQ(link.read(), Message(msg::MouseMove{i, 0}));
  // The reads above emptied the queue, so this one fits; "late" would arrive before it had it been
  // queued.
  push_input(q.control, msg::Heartbeat{});
  EXPECT_EQ(link.read(), Message(msg::Heartbeat{}));
}

TEST(Writer, AFullControlQueueStillTakesReleasesAndTheNewestPosition) {
  testing::LogCapture capture;
  WriterLink link;
  auto& q = link.queues.senders;
  const msg::Key a_down{4, true, false, {}};
  push_input(q.control, a_down);
  for (std::size_t i = 1; i < CONTROL_QUEUE_CAPACITY; ++i) push_input(q.control, msg::Heartbeat{});
  EXPECT_FALSE(capture.has("dropping event")) << capture.dump();

  // Full from here on. What is pushed, and what the peer gets after the first 1024.
  struct Push {
    Message message;
    bool arrives;
  };
  // Five of the nine arrive. {2, 2} replaces {1, 1} directly before it, but {3, 3} does not
  // replace {2, 2}, because releases lie between them and must keep their order relative to the
  // motion.
  const Push pushes[] = {
      {msg::MouseMove{1, 1}, false},                         // replaced by the next one
      {msg::MouseMove{2, 2}, true},                          // the newest position, beyond the bound
      {msg::Key{5, true, false, {}}, false},                 // a press is dropped
      {msg::Wheel{0, 120}, false},                           // so is the wheel
      {msg::Key{4, false, false, {}}, true},                 // a key release is kept
      {msg::MouseButton{PointerButton::Left, false}, true},  // so is a button release
      {msg::MouseMove{3, 3}, true},                          // after a release, again beyond the bound
      {msg::Leave{7}, true},                                 // the peer releases everything on it
      {msg::Heartbeat{}, false},
  };
  std::vector<Message> expected;
  for (const auto& p : pushes) {
    push_input(q.control, p.message);
    if (p.arrives) expected.push_back(p.message);
  }
  EXPECT_TRUE(capture.has("warning input queue full or closed; dropping event")) << capture.dump();

  link.start_writer();
  EXPECT_EQ(link.read(), Message(a_down));
  for (std::size_t i = 1; i < CONTROL_QUEUE_CAPACITY; ++i) ASSERT_EQ(link.read(), Message(msg::Heartbeat{}));
  std::vector<Message> rest;
  // Reads exactly the expected number, since one read more would block if nothing else was sent.
  for (std::size_t i = 0; i < expected.size(); ++i) rest.push_back(link.read());
  EXPECT_EQ(rest, expected);
  // Nothing else was queued: the next message follows them directly.
  push_input(q.control, msg::Lock{true});
  EXPECT_EQ(link.read(), Message(msg::Lock{true}));
}

TEST(Writer, SpawnWriterReturnsWorkingQueues) {
  Runtime rt;
  auto pair = test::connect_pair(rt);
  // Starts the task itself and returns just the senders, so there is no inbox to pass on.
  auto queues = spawn_writer(WriteHalf{pair.server.stream});
  FramedReader reader{ReadHalf{pair.client.stream}};
  ASSERT_EQ(queues.control.try_send(msg::Heartbeat{}), SendStatus::Ok);
  ASSERT_TRUE(rt.run(queues.files.send(filled_chunk(7))));
  // The order holds whether the writer sends the heartbeat at once or finds both messages waiting,
  // as control goes first.
  for (const Message& expected : {Message(msg::Heartbeat{}), Message(filled_chunk(7))}) {
    auto got = rt.run(reader.read_frame());
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(**got, expected);
  }
}

}  // namespace
}  // namespace corvane
