// The server between its clients: clipboard contents and files relayed from one
// client to another or received by the server, and local send requests, with two
// scripted TLS clients on 127.0.0.1 and the server's own control port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "corvane/core/sha256.hpp"
#include "corvane/platform/scripted.hpp"
#include "corvane/platform/scripted_clipboard.hpp"
#include "corvane/testing/files.hpp"
#include "fake_peer.hpp"
#include "paced_link.hpp"
#include "role_test_support.hpp"
#include "server/relay_routes.hpp"
#include "server/server_loop.hpp"
#include "server/slow_consumers.hpp"
#include "services/control/send_command.hpp"
#include "services/files/delivery_probe.hpp"
#include "services/files/file_lane.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::text_bytes;

// A server "desk" (laptop beyond its right edge) with the clients "laptop" and
// "tablet" connected as scripted peers.
class ServerRelay : public ::testing::Test {
 protected:
  void SetUp() override { start(true); }
  void TearDown() override { rt.halt(); }

  void start(bool files_enabled, bool clipboard_enabled = true) {
    port = test::free_port();
    control_port = test::free_port();
    address = "127.0.0.1:" + std::to_string(port);
    Config config;
    config.name = "desk";
    ServerConfig server;
    server.listen = address;
    server.links = {Link{"desk", Edge::Right, "laptop"}};
    server.trusted_clients = {TrustedPeer{"laptop", test::identity_of("laptop").fingerprint()},
                              TrustedPeer{"tablet", test::identity_of("tablet").fingerprint()},
                              TrustedPeer{"phone", test::identity_of("phone").fingerprint()}};
    config.server = server;
    config.files.download_dir = (dir.path() / "desk-downloads").string();
    config.files.enabled = files_enabled;
    config.clipboard.enabled = clipboard_enabled;
    ServerPlatform platform{forward_to(capture), forward_to(monitors), dir.path() / "screens.json",
                            ServicePlatform{forward_to(clipboard), test::loopback(control_port), limits},
                            slow_consumer_limit};
    running = rt.start(run_server_with(config, test::identity_of("desk"), std::move(platform)));
    ASSERT_TRUE(logs.wait_for("server 'desk' listening on " + address)) << logs.dump();
    laptop = connect("laptop");
    tablet = connect("tablet");
  }

  // The captured lines that contain `needle`.
  std::size_t lines_with(const std::string& needle) const {
    const auto lines = logs.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  }

  // Connects `name` (again) and waits until the server has admitted it.
  std::unique_ptr<test::FakePeer> connect(const char* name) {
    const std::string admitted = std::string("client '") + name + "' connected from";
    const auto before = lines_with(admitted);
    auto peer = std::make_unique<test::FakePeer>(
        rt.run(test::FakePeer::connect(address, test::identity_of(name), test::identity_of("desk").fingerprint())));
    rt.run(peer->send(test::hello_from(name)));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lines_with(admitted) == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    EXPECT_GT(lines_with(admitted), before) << logs.dump();
    return peer;
  }

  // The next message the peer gets, heartbeats and the greeting skipped; nothing
  // when none comes within `limit` or the connection ends.
  std::optional<Message> next(test::FakePeer& peer, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      auto frame = rt.run(peer.next(left), left + 5s);
      if (!frame || !*frame || !**frame) return std::nullopt;
      const Message& m = ***frame;
      if (std::holds_alternative<msg::Heartbeat>(m) || std::holds_alternative<msg::Welcome>(m)) continue;
      return m;
    }
  }

  // The next file message the peer gets, everything else skipped.
  std::optional<Message> next_file(test::FakePeer& peer, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto m = next(peer,
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!m || is_file_message(*m)) return m;
    }
    return std::nullopt;
  }

  void send(test::FakePeer& peer, Message m) { ASSERT_TRUE(rt.run(peer.send(std::move(m)))); }

  // Makes the phone a client that reads nothing from now on, with its connection
  // full: the server's writer for it waits on its socket. (A clipboard content far
  // larger than the socket buffers, from the laptop; the tablet reads its copy. The
  // server's own clipboard must be off: its thread would still be taking the content
  // in when the test ends.)
  void phone_stops_reading() {
    const Message big = msg::ClipboardUpdate{90, ClipText{std::string(4u << 20, 'j')}};
    send(*laptop, big);
    ASSERT_EQ(next(*tablet, 30s), big);
  }

  // Plays a receiver on `peer` for one file this computer sends it: refuses the
  // greeting probe, accepts the offer, refuses the file's probe. The offer's id.
  std::uint64_t take_file(test::FakePeer& peer) {
    std::uint64_t id = 0;
    for (;;) {
      auto m = next_file(peer, 20s);
      if (!m) {
        ADD_FAILURE() << "the file did not come\n" << logs.dump();
        return id;
      }
      if (*m == Message(greeting_probe())) {
        send(peer, msg::FileReject{GREETING_ID, "unsafe file name"});
      } else if (const auto* offer = std::get_if<msg::FileOffer>(&*m); offer && !offer->name.empty()) {
        id = offer->id;
        send(peer, msg::FileAccept{id});
      } else if (offer && offer->id == (id ^ PROBE_ID_BIT)) {
        send(peer, msg::FileReject{offer->id, "unsafe file name"});
        return id;
      }
    }
  }

  Result<std::string> send_request_to_port(const fs::path& file, std::optional<std::string> to) {
    return rt.run(send_request(test::loopback(control_port), file, std::move(to)), 30s);
  }

  // How long the server waits on its clients (the program's own limits unless a test
  // shortens them).
  TransferLimits limits;
  std::chrono::steady_clock::duration slow_consumer_limit = SLOW_CONSUMER_LIMIT;
  testing::TempDir dir;
  testing::LogCapture logs{{"corvane::server", "corvane::files", "corvane::clip"}};
  testing::Runtime& rt = testing::Runtime::leaked();
  std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
  std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
  std::shared_ptr<ScriptedMonitors> monitors =
      std::make_shared<ScriptedMonitors>(std::vector<Monitor>{Monitor{"M", {0, 0, 1920, 1080}, true}});
  int port = 0, control_port = 0;
  std::string address;
  std::future<Result<void>> running;
  std::unique_ptr<test::FakePeer> laptop, tablet, phone;
};

TEST_F(ServerRelay, ClipboardContentsGoToTheOtherClientsAndTheServersClipboard) {
  send(*laptop, msg::ClipboardUpdate{41, ClipText{"from the laptop"}});
  EXPECT_EQ(next(*tablet), Message(msg::ClipboardUpdate{41, ClipText{"from the laptop"}}));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (clipboard->offer().text != "from the laptop" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(clipboard->offer().text, "from the laptop");

  // This computer's own copy goes to both; the laptop never had its own content back.
  clipboard->set({"copied on the desk", std::nullopt, std::nullopt, false});
  auto to_laptop = next(*laptop);
  ASSERT_TRUE(to_laptop);
  const auto& update = std::get<msg::ClipboardUpdate>(*to_laptop);
  EXPECT_EQ(update.content, ClipContent(ClipText{"copied on the desk"}));
  EXPECT_GT(update.seq, 41u);
  EXPECT_EQ(next(*tablet), *to_laptop);
}

TEST_F(ServerRelay, AFileForAnotherClientIsRelayedBothWays) {
  send(*laptop, msg::FileOffer{77, "notes.txt", 5, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{77, "notes.txt", 5, "tablet"}));
  send(*tablet, msg::FileAccept{77});
  EXPECT_EQ(next(*laptop), Message(msg::FileAccept{77}));
  send(*laptop, msg::FileChunk{77, 0, text_bytes("hello")});
  send(*laptop, msg::FileEnd{77, sha256(std::string_view("hello"))});
  EXPECT_EQ(next(*tablet), Message(msg::FileChunk{77, 0, text_bytes("hello")}));
  EXPECT_EQ(next(*tablet), Message(msg::FileEnd{77, sha256(std::string_view("hello"))}));
  // The destination's final check fails after the end passed: the offering client hears of it.
  send(*tablet, msg::FileCancel{77, "checksum mismatch"});
  EXPECT_EQ(next(*laptop), Message(msg::FileCancel{77, "checksum mismatch"}));
  // Nothing of it reached the server's own download folder.
  EXPECT_FALSE(fs::exists(dir.path() / "desk-downloads" / "notes.txt"));
}

TEST_F(ServerRelay, AFileForNoConnectedClientIsReceivedByTheServer) {
  for (std::optional<std::string> to :
       {std::optional<std::string>("nobody"), std::optional<std::string>("desk"), std::optional<std::string>()}) {
    SCOPED_TRACE(to.value_or("(none)"));
    const std::uint64_t id = to ? to->size() : 99;
    send(*laptop, msg::FileOffer{id, "in.txt", 2, to});
    EXPECT_EQ(next(*laptop), Message(msg::FileAccept{id}));
    send(*laptop, msg::FileChunk{id, 0, text_bytes("ok")});
    send(*laptop, msg::FileEnd{id, sha256(std::string_view("ok"))});
  }
  EXPECT_TRUE(logs.wait_for("received " + (dir.path() / "desk-downloads" / "in (2).txt").string())) << logs.dump();
  EXPECT_EQ(test::read_file(dir.path() / "desk-downloads" / "in.txt"), "ok");
  EXPECT_EQ(next(*tablet, 300ms), std::nullopt);
}

TEST_F(ServerRelay, OneClientCannotTouchAnothersTransfers) {
  // The laptop sends a file to the server; the tablet tries the same id.
  send(*laptop, msg::FileOffer{5, "mine.txt", 4, std::nullopt});
  EXPECT_EQ(next(*laptop), Message(msg::FileAccept{5}));
  send(*tablet, msg::FileCancel{5, "gotcha"});
  send(*tablet, msg::FileChunk{5, 0, text_bytes("evil")});
  send(*laptop, msg::FileChunk{5, 0, text_bytes("good")});
  send(*laptop, msg::FileEnd{5, sha256(std::string_view("good"))});
  EXPECT_TRUE(logs.wait_for("received " + (dir.path() / "desk-downloads" / "mine.txt").string())) << logs.dump();
  EXPECT_EQ(test::read_file(dir.path() / "desk-downloads" / "mine.txt"), "good");

  // A relayed transfer from the laptop to the tablet: the same id from the tablet
  // as an offerer is a transfer of its own, not a part of the laptop's.
  send(*laptop, msg::FileOffer{6, "a.txt", 1, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{6, "a.txt", 1, "tablet"}));
  send(*tablet, msg::FileChunk{6, 0, text_bytes("x")});
  EXPECT_EQ(next(*laptop, 500ms), std::nullopt);
}

TEST_F(ServerRelay, ADestinationThatDisconnectsEndsTheTransferForTheOfferingClient) {
  send(*laptop, msg::FileOffer{8, "big.bin", 1000, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{8, "big.bin", 1000, "tablet"}));
  tablet->conn->close();
  EXPECT_EQ(next(*laptop), Message(msg::FileCancel{8, "'tablet' disconnected"}));
  // Later messages of that transfer go nowhere, and the route is gone: the id now
  // reaches the server's own receiving, where it is unknown.
  send(*laptop, msg::FileChunk{8, 0, text_bytes("late")});
  EXPECT_EQ(next(*laptop, 500ms), std::nullopt);
}

TEST_F(ServerRelay, AnOfferingClientThatDisconnectsEndsTheTransferForTheDestination) {
  send(*laptop, msg::FileOffer{12, "half.bin", 1000, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{12, "half.bin", 1000, "tablet"}));
  send(*laptop, msg::FileChunk{12, 0, text_bytes("first part")});
  EXPECT_EQ(next(*tablet), Message(msg::FileChunk{12, 0, text_bytes("first part")}));
  laptop->conn->close();
  EXPECT_EQ(next(*tablet), Message(msg::FileCancel{12, "'laptop' disconnected"}));
  // The route is gone: the tablet's late answer reaches the server's own receiving,
  // which logs it as an answer to a transfer of its own.
  send(*tablet, msg::FileReject{12, "too late"});
  EXPECT_TRUE(logs.wait_for("warning transfer 12 rejected: too late")) << logs.dump();
}

TEST_F(ServerRelay, AnOfferToTheOfferingClientsOwnNameComesBackToIt) {
  send(*laptop, msg::FileOffer{13, "copy.txt", 2, "laptop"});
  EXPECT_EQ(next(*laptop), Message(msg::FileOffer{13, "copy.txt", 2, "laptop"}));
  send(*laptop, msg::FileAccept{13});
  EXPECT_EQ(next(*laptop), Message(msg::FileAccept{13}));
  send(*laptop, msg::FileChunk{13, 0, text_bytes("ok")});
  EXPECT_EQ(next(*laptop), Message(msg::FileChunk{13, 0, text_bytes("ok")}));
  EXPECT_EQ(next(*tablet, 300ms), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() / "desk-downloads"));
}

TEST_F(ServerRelay, ADestinationThatStopsReadingIsCancelledBothWaysAndInputStaysLive) {
  // The tablet reads nothing from now on; the laptop offers it a large file.
  send(*laptop, msg::FileOffer{9, "big.bin", 1u << 30, "tablet"});
  const std::vector<std::uint8_t> chunk(FILE_CHUNK_SIZE, 0x5A);
  std::optional<Message> answer;
  std::thread pusher([&] {
    for (std::uint64_t off = 0; off < 400 * FILE_CHUNK_SIZE; off += FILE_CHUNK_SIZE) {
      if (!rt.run(laptop->send(msg::FileChunk{9, off, chunk}), 60s)) break;
    }
  });
  // While the relay waits, the server still handles local input.
  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!capture->captured() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(capture->captured()) << logs.dump();
  answer = next_file(*laptop, FILE_QUEUE_WAIT_LIMIT + 20s);
  EXPECT_EQ(answer, Message(msg::FileCancel{9, "transfer cancelled: 'tablet' stopped reading"}));
  laptop->conn->close();
  pusher.join();
  EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
}

TEST_F(ServerRelay, SendRequestsGoToTheNamedOrFocusedClient) {
  test::write_file(dir.path() / "out.txt", "payload");
  // Nobody has focus but the server itself.
  auto refused = send_request_to_port(dir.path() / "out.txt", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "'desk' is not a connected client");
  refused = send_request_to_port(dir.path() / "out.txt", "phone");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "'phone' is not a connected client");

  // To the tablet: the offer names no destination; the answer comes once it accepted.
  // Before the first file to a client, a probe for no transfer asks whether it
  // answers probes.
  auto reply = std::async(std::launch::async, [&] { return send_request_to_port(dir.path() / "out.txt", "tablet"); });
  EXPECT_EQ(next(*tablet), Message(greeting_probe()));
  send(*tablet, msg::FileReject{GREETING_ID, "unsafe file name"});
  auto offer = next(*tablet);
  ASSERT_TRUE(offer && std::holds_alternative<msg::FileOffer>(*offer));
  const auto& o = std::get<msg::FileOffer>(*offer);
  EXPECT_EQ(o.name, "out.txt");
  EXPECT_EQ(o.size, 7u);
  EXPECT_EQ(o.to, std::nullopt);
  send(*tablet, msg::FileAccept{o.id});
  EXPECT_EQ(next(*tablet), Message(msg::FileChunk{o.id, 0, text_bytes("payload")}));
  EXPECT_EQ(next(*tablet), Message(msg::FileEnd{o.id, sha256(std::string_view("payload"))}));
  // The probe that follows is refused as every receiver refuses it: the file arrived.
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{o.id ^ PROBE_ID_BIT, "", 0, std::nullopt}));
  send(*tablet, msg::FileReject{o.id ^ PROBE_ID_BIT, "unsafe file name"});
  auto r = reply.get();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, "sent 7 bytes to tablet");

  // Without a destination it goes to the client that has focus, and its cancel is the error.
  capture->push(input::MoveAbsolute{1919, 540, 10, 0});
  ASSERT_TRUE(logs.wait_for("focus: desk -> laptop")) << logs.dump();
  reply = std::async(std::launch::async, [&] { return send_request_to_port(dir.path() / "out.txt", std::nullopt); });
  std::optional<Message> m;
  while ((m = next(*laptop)) && (!std::holds_alternative<msg::FileOffer>(*m) || *m == Message(greeting_probe()))) {
  }
  ASSERT_TRUE(m);
  send(*laptop, msg::FileReject{std::get<msg::FileOffer>(*m).id, "receiving files is turned off on 'laptop'"});
  r = reply.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "receiving files is turned off on 'laptop'");
}

TEST_F(ServerRelay, AProbeConfirmsARelayedFileOnlyAfterTheDestinationsVerdict) {
  const Message offer = msg::FileOffer{30, "v.txt", 2, "tablet"};
  send(*laptop, offer);
  EXPECT_EQ(next(*tablet), offer);
  send(*tablet, msg::FileAccept{30});
  EXPECT_EQ(next(*laptop), Message(msg::FileAccept{30}));
  send(*laptop, msg::FileChunk{30, 0, text_bytes("ok")});
  send(*laptop, msg::FileEnd{30, sha256(std::string_view("ok"))});
  send(*laptop, delivery_probe(30, "tablet"));
  EXPECT_EQ(next(*tablet), Message(msg::FileChunk{30, 0, text_bytes("ok")}));
  EXPECT_EQ(next(*tablet), Message(msg::FileEnd{30, sha256(std::string_view("ok"))}));
  EXPECT_EQ(next(*tablet), Message(delivery_probe(30, "tablet")));
  // The destination's late cancel, then its refusal of the probe: both reach the
  // offering client, in that order.
  send(*tablet, msg::FileCancel{30, "No space left on device (os error 28)"});
  send(*tablet, msg::FileReject{30 ^ PROBE_ID_BIT, "unsafe file name"});
  EXPECT_EQ(next(*laptop), Message(msg::FileCancel{30, "No space left on device (os error 28)"}));
  EXPECT_EQ(next(*laptop), Message(msg::FileReject{30 ^ PROBE_ID_BIT, "unsafe file name"}));
  // The probe ended both routes.
  send(*tablet, msg::FileCancel{30, "again"});
  EXPECT_TRUE(logs.wait_for("warning transfer 30 cancelled by peer: again")) << logs.dump();
}

TEST_F(ServerRelay, AClientThatTakesTheFileButNeverAnswersTheProbeIsConfirmedByItsTcp) {
  // A receiver written from the protocol alone may ignore the probe. The tablet is
  // the server's direct peer: once its TCP has acknowledged everything up to the end
  // message, a quiet while, or its leaving, with no cancel means it took the file.
  test::write_file(dir.path() / "out.txt", "payload");
  for (const bool leaves : {false, true}) {
    SCOPED_TRACE(leaves ? "leaves" : "stays quiet");
    auto reply = std::async(std::launch::async, [&] { return send_request_to_port(dir.path() / "out.txt", "tablet"); });
    // The greeting before the first file goes unanswered too.
    if (!leaves) {
      EXPECT_EQ(next_file(*tablet, 10s), Message(greeting_probe()));
    }
    auto offer = next_file(*tablet, 10s);
    ASSERT_TRUE(offer && std::holds_alternative<msg::FileOffer>(*offer)) << logs.dump();
    const std::uint64_t id = std::get<msg::FileOffer>(*offer).id;
    send(*tablet, msg::FileAccept{id});
    EXPECT_EQ(next_file(*tablet, 10s), Message(msg::FileChunk{id, 0, text_bytes("payload")}));
    EXPECT_EQ(next_file(*tablet, 10s), Message(msg::FileEnd{id, sha256(std::string_view("payload"))}));
    EXPECT_EQ(next_file(*tablet, 10s), Message(delivery_probe(id, std::nullopt)));
    if (leaves) tablet->conn->close();
    auto r = reply.get();
    ASSERT_TRUE(r) << r.error().message() << logs.dump();
    EXPECT_EQ(*r, "sent 7 bytes to tablet");
  }
}

TEST_F(ServerRelay, AProbeForAFileTheServerKeptIsAnsweredByTheServer) {
  // Offered to a machine that is not connected: the server receives it, and answers
  // the probe like any receiver.
  send(*laptop, msg::FileOffer{50, "kept.txt", 2, "phone"});
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileAccept{50}));
  send(*laptop, msg::FileChunk{50, 0, text_bytes("ok")});
  send(*laptop, msg::FileEnd{50, sha256(std::string_view("ok"))});
  send(*laptop, delivery_probe(50, "phone"));
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileReject{50 ^ PROBE_ID_BIT, "unsafe file name"}));
  EXPECT_EQ(test::read_file(dir.path() / "desk-downloads" / "kept.txt"), "ok");
}

TEST_F(ServerRelay, AProbeForARelayWhoseDestinationLeftEarlyIsNeverAConfirmation) {
  send(*laptop, msg::FileOffer{60, "gone.txt", 4, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{60, "gone.txt", 4, "tablet"}));
  send(*tablet, msg::FileAccept{60});
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileAccept{60}));
  tablet->conn->close();
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileCancel{60, "'tablet' disconnected"})) << logs.dump();
  // The laptop's sender goes on regardless, then asks.
  send(*laptop, msg::FileChunk{60, 0, text_bytes("gone")});
  send(*laptop, msg::FileEnd{60, sha256(std::string_view("gone"))});
  send(*laptop, delivery_probe(60, "tablet"));
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileCancel{60 ^ PROBE_ID_BIT, "'tablet' disconnected"}));
  EXPECT_FALSE(fs::exists(dir.path() / "desk-downloads" / "gone.txt"));
}

TEST_F(ServerRelay, ADestinationThatLeavesAfterTheEndCausesNoFalseCancel) {
  send(*laptop, msg::FileOffer{40, "done.txt", 2, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{40, "done.txt", 2, "tablet"}));
  send(*tablet, msg::FileAccept{40});
  EXPECT_EQ(next(*laptop), Message(msg::FileAccept{40}));
  send(*laptop, msg::FileChunk{40, 0, text_bytes("ok")});
  send(*laptop, msg::FileEnd{40, sha256(std::string_view("ok"))});
  EXPECT_EQ(next(*tablet), Message(msg::FileChunk{40, 0, text_bytes("ok")}));
  EXPECT_EQ(next(*tablet), Message(msg::FileEnd{40, sha256(std::string_view("ok"))}));
  // The tablet may have stored the file; it leaves before its probe arrives.
  tablet->conn->close();
  ASSERT_TRUE(logs.wait_for("client 'tablet' disconnected")) << logs.dump();
  send(*laptop, delivery_probe(40, "tablet"));
  // No cancel of the transfer: the first word about it is that it cannot be confirmed.
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileCancel{40 ^ PROBE_ID_BIT, "'tablet' disconnected"}));
}

TEST_F(ServerRelay, OneClientCannotTakeEveryPlaceOfAnotherClientsReceiving) {
  for (std::uint64_t id = 1; id <= MAX_RELAYED_PER_CLIENT; ++id) {
    send(*laptop, msg::FileOffer{id, "f.bin", 100, "tablet"});
    EXPECT_EQ(next(*tablet), Message(msg::FileOffer{id, "f.bin", 100, "tablet"}));
  }
  send(*laptop, msg::FileOffer{99, "f.bin", 100, "tablet"});
  EXPECT_EQ(next(*laptop), Message(msg::FileReject{99,
                                                   "'laptop' already has 8 files passing through 'desk'; send it "
                                                   "again when one is done"}));
  // A transfer that ends frees a place.
  send(*tablet, msg::FileReject{1, "no"});
  EXPECT_EQ(next(*laptop), Message(msg::FileReject{1, "no"}));
  send(*laptop, msg::FileOffer{100, "f.bin", 100, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{100, "f.bin", 100, "tablet"}));
}

TEST_F(ServerRelay, ADestinationThatStopsReadingHearsOfTheCancelOnceItReadsAgain) {
  send(*laptop, msg::FileOffer{9, "big.bin", 1u << 30, "tablet"});
  const std::vector<std::uint8_t> chunk(FILE_CHUNK_SIZE, 0x5A);
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    for (std::uint64_t off = 0; off < 400 * FILE_CHUNK_SIZE && !stop; off += FILE_CHUNK_SIZE) {
      if (!rt.run(laptop->send(msg::FileChunk{9, off, chunk}), 60s)) break;
    }
  });
  EXPECT_EQ(next_file(*laptop, FILE_QUEUE_WAIT_LIMIT + 30s),
            Message(msg::FileCancel{9, "transfer cancelled: 'tablet' stopped reading"}));
  stop = true;
  laptop->conn->close();
  pusher.join();
  // The tablet reads again: after what was on its way, the cancel.
  std::optional<Message> m;
  for (int i = 0; i < 2000; ++i) {
    m = next_file(*tablet, 10s);
    if (!m || std::holds_alternative<msg::FileCancel>(*m)) break;
  }
  EXPECT_EQ(m, Message(msg::FileCancel{9, "transfer cancelled: 'tablet' stopped reading"}));
}

TEST_F(ServerRelay, OnASlowLinkTheSendWaitsForTheReceiversVerdict) {
  // The tablet comes back over a link of about 1 MB/s.
  tablet->conn->close();
  ASSERT_TRUE(logs.wait_for("client 'tablet' disconnected")) << logs.dump();
  test::PacedLink link(port, 1'000'000);
  auto slow = std::make_unique<test::FakePeer>(
      rt.run(test::FakePeer::connect("127.0.0.1:" + std::to_string(link.port()), test::identity_of("tablet"),
                                     test::identity_of("desk").fingerprint())));
  rt.run(slow->send(test::hello_from("tablet")));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (lines_with("client 'tablet' connected from") < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(lines_with("client 'tablet' connected from"), 2u) << logs.dump();

  // Six seconds of data: most of it is still on its way when the end message is queued.
  const std::string content(6u << 20, 'z');
  test::write_file(dir.path() / "slow.bin", content);
  auto reply = std::async(std::launch::async, [&] { return send_request_to_port(dir.path() / "slow.bin", "tablet"); });
  // The tablet takes everything, and at the end finds its disk full.
  std::uint64_t id = 0, got = 0;
  for (int i = 0; i < 1000; ++i) {
    auto m = next_file(*slow, 30s);
    ASSERT_TRUE(m) << "got " << got << " bytes\n" << logs.dump();
    if (const auto* offer = std::get_if<msg::FileOffer>(&*m); offer && offer->name == "slow.bin") {
      id = offer->id;
      send(*slow, msg::FileAccept{id});
    } else if (const auto* chunk = std::get_if<msg::FileChunk>(&*m)) {
      got += chunk->data.size();
    } else if (std::holds_alternative<msg::FileEnd>(*m)) {
      send(*slow, msg::FileCancel{id, "No space left on device (os error 28)"});
    } else if (const auto* probe = std::get_if<msg::FileOffer>(&*m); probe && probe->name.empty()) {
      // The greeting before the file, then the file's probe: refused as any of
      // this program's receivers refuses them.
      send(*slow, msg::FileReject{probe->id, "unsafe file name"});
      if (probe->id != GREETING_ID) break;
    }
  }
  EXPECT_EQ(got, content.size());
  auto r = reply.get();
  ASSERT_FALSE(r) << *r;
  // The receiver's system error, said as the receiver's.
  EXPECT_EQ(r.error().message(), "'tablet' cancelled the transfer: No space left on device (os error 28)");
}

TEST_F(ServerRelay, ALateAnswerToARelayedProbeIsNoWarning) {
  send(*laptop, msg::FileOffer{80, "late.txt", 2, "tablet"});
  ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{80, "late.txt", 2, "tablet"}));
  send(*tablet, msg::FileAccept{80});
  ASSERT_EQ(next_file(*laptop, 10s), Message(msg::FileAccept{80}));
  send(*laptop, msg::FileChunk{80, 0, text_bytes("ok")});
  send(*laptop, msg::FileEnd{80, sha256(std::string_view("ok"))});
  send(*laptop, delivery_probe(80, "tablet"));
  ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileChunk{80, 0, text_bytes("ok")}));
  ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileEnd{80, sha256(std::string_view("ok"))}));
  ASSERT_EQ(next_file(*tablet, 10s), Message(delivery_probe(80, "tablet")));
  // The laptop leaves before the tablet answers its probe.
  laptop->conn->close();
  ASSERT_TRUE(logs.wait_for("client 'laptop' disconnected")) << logs.dump();
  send(*tablet, msg::FileReject{80 ^ PROBE_ID_BIT, "unsafe file name"});
  // A refusal of an offer of the server's own after it is still news.
  send(*tablet, msg::FileReject{4243, "not this one"});
  EXPECT_TRUE(logs.wait_for("warning transfer 4243 rejected: not this one")) << logs.dump();
  EXPECT_EQ(lines_with("rejected: unsafe file name"), 0u) << logs.dump();
}

// A third client, the phone, which some tests make stop reading; the server's own
// clipboard is off (see phone_stops_reading).
class ServerRelayThreeClients : public ServerRelay {
 protected:
  void SetUp() override {
    start(true, false);
    phone = connect("phone");
  }
};

TEST_F(ServerRelayThreeClients, AClientThatStopsReadingHoldsUpNothingOfAnother) {
  // The slow-consumer rule would end this after a while; nothing here waits for it.
  phone_stops_reading();
  // The phone offers the tablet one file after another, and the tablet's answers
  // to it can only wait.
  for (std::uint64_t id = 1; id <= 40; ++id) {
    send(*phone, msg::FileOffer{id, "f.bin", 10, "tablet"});
    ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{id, "f.bin", 10, "tablet"})) << logs.dump();
    send(*tablet, msg::FileReject{id, "no thanks"});
  }
  // What the tablet sends still goes on at once: its clipboard reaches the laptop...
  send(*tablet, msg::ClipboardUpdate{91, ClipText{"from the tablet"}});
  EXPECT_EQ(next(*laptop, 20s), Message(msg::ClipboardUpdate{91, ClipText{"from the tablet"}})) << logs.dump();
  // ...and its answers to a file the server sends it.
  test::write_file(dir.path() / "out.txt", "payload");
  auto reply = std::async(std::launch::async, [&] { return send_request_to_port(dir.path() / "out.txt", "tablet"); });
  take_file(*tablet);
  auto r = reply.get();
  ASSERT_TRUE(r) << r.error().message() << logs.dump();
  EXPECT_EQ(*r, "sent 7 bytes to tablet");
}

TEST_F(ServerRelayThreeClients, AnotherClientsUnfinishedTransfersNeverMakeAFileConfirmed) {
  // The laptop's file to the tablet fails there after the tablet took it.
  send(*laptop, msg::FileOffer{500, "a.bin", 10, "tablet"});
  ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{500, "a.bin", 10, "tablet"}));
  send(*tablet, msg::FileAccept{500});
  ASSERT_EQ(next_file(*laptop, 10s), Message(msg::FileAccept{500}));
  send(*tablet, msg::FileCancel{500, "No space left on device (os error 28)"});
  ASSERT_EQ(next_file(*laptop, 10s), Message(msg::FileCancel{500, "No space left on device (os error 28)"}));

  // The phone leaves as many unfinished transfers to the tablet as the server
  // remembers for one client, and never asks about them.
  for (std::uint64_t first = 1; first <= MAX_UNCONFIRMED; first += 32) {
    for (std::uint64_t id = first; id < first + 32; ++id) {
      send(*phone, msg::FileOffer{id, "f.bin", 10, "tablet"});
      send(*phone, msg::FileCancel{id, "never mind"});
    }
    for (std::uint64_t id = first; id < first + 32; ++id) {
      ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{id, "f.bin", 10, "tablet"})) << logs.dump();
      ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileCancel{id, "never mind"}));
    }
  }
  // The laptop still learns what became of its file.
  send(*laptop, delivery_probe(500, "tablet"));
  EXPECT_EQ(next_file(*laptop, 10s),
            Message(msg::FileCancel{500 ^ PROBE_ID_BIT, "No space left on device (os error 28)"}));
  // The phone's next offer is refused; the tablet never sees it.
  send(*phone, msg::FileOffer{5000, "f.bin", 10, "tablet"});
  EXPECT_EQ(next_file(*phone, 10s),
            Message(msg::FileReject{5000, "'phone' has too many files through 'desk' whose outcome it never asked for"}));
  // Once the phone asks, there is room again.
  send(*phone, delivery_probe(7, "tablet"));
  EXPECT_EQ(next_file(*phone, 10s), Message(msg::FileCancel{7 ^ PROBE_ID_BIT, "never mind"}));
  send(*phone, msg::FileOffer{5001, "f.bin", 10, "tablet"});
  EXPECT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{5001, "f.bin", 10, "tablet"}));
}

TEST_F(ServerRelay, AProbeForATransferTheServerDoesNotKnowIsNeverAConfirmation) {
  // Neither relayed nor received here: nothing of it can be confirmed.
  send(*laptop, delivery_probe(777, "tablet"));
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileCancel{777 ^ PROBE_ID_BIT, "transfer not known to 'desk'"}));
  send(*laptop, delivery_probe(778, std::nullopt));
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileCancel{778 ^ PROBE_ID_BIT, "transfer not known to 'desk'"}));
}

TEST_F(ServerRelayThreeClients, ASecondOfferWithTheSameIdCannotTakeOverTheFirstOnesAnswers) {
  send(*laptop, msg::FileOffer{70, "mine.txt", 4, "tablet"});
  ASSERT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{70, "mine.txt", 4, "tablet"}));
  // The phone offers the tablet a file with the same id: refused, since the tablet
  // knows transfers by id alone.
  send(*phone, msg::FileOffer{70, "theirs.txt", 4, "tablet"});
  EXPECT_EQ(next_file(*phone, 10s), Message(msg::FileReject{70, "another transfer to 'tablet' has the id 70"}));
  // The tablet's answer goes to the laptop; the phone's cancel goes nowhere near it.
  send(*tablet, msg::FileAccept{70});
  EXPECT_EQ(next_file(*laptop, 10s), Message(msg::FileAccept{70}));
  send(*phone, msg::FileCancel{70, "gotcha"});
  send(*laptop, msg::FileChunk{70, 0, text_bytes("good")});
  EXPECT_EQ(next_file(*tablet, 10s), Message(msg::FileChunk{70, 0, text_bytes("good")}));
  // Nor can a probe with that id take it over.
  send(*phone, msg::FileOffer{71 ^ PROBE_ID_BIT, "x", 1, "tablet"});
  EXPECT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{71 ^ PROBE_ID_BIT, "x", 1, "tablet"}));
  send(*laptop, msg::FileOffer{71, "second.txt", 1, "tablet"});
  EXPECT_EQ(next_file(*tablet, 10s), Message(msg::FileOffer{71, "second.txt", 1, "tablet"}));
  send(*laptop, msg::FileChunk{71, 0, text_bytes("s")});
  send(*laptop, msg::FileEnd{71, sha256(std::string_view("s"))});
  send(*laptop, delivery_probe(71, "tablet"));
  EXPECT_EQ(next_file(*laptop, 10s),
            Message(msg::FileCancel{71 ^ PROBE_ID_BIT, "another transfer to 'tablet' has the id " +
                                                           std::to_string(71 ^ PROBE_ID_BIT)}));
}

TEST_F(ServerRelay, WhenADirectReceiverGoesAwayMidFileTheSendSaysWhoAndWhy) {
  // Large enough that the receiver leaves long before the end.
  const std::string content(8u << 20, 'w');
  test::write_file(dir.path() / "big.bin", content);
  struct Case {
    std::string what;
    bool replaced;  // else its connection ends
    std::string error_starts;
  };
  const std::vector<Case> cases = {
      {"its connection ends", false, "'tablet' disconnected: "},
      {"the same name connects again", true, "'tablet' connected again; its earlier connection was dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = std::async(std::launch::async, [&] { return send_request_to_port(dir.path() / "big.bin", "tablet"); });
    std::optional<Message> m;
    while ((m = next_file(*tablet, 20s)) && !std::holds_alternative<msg::FileChunk>(*m)) {
      if (*m == Message(greeting_probe())) send(*tablet, msg::FileReject{GREETING_ID, "unsafe file name"});
      if (const auto* offer = std::get_if<msg::FileOffer>(&*m); offer && !offer->name.empty())
        send(*tablet, msg::FileAccept{offer->id});
    }
    ASSERT_TRUE(m) << logs.dump();
    auto old = std::move(tablet);
    if (!c.replaced) old->conn->close();
    tablet = connect("tablet");
    auto r = reply.get();
    ASSERT_FALSE(r) << *r;
    EXPECT_TRUE(r.error().message().starts_with(c.error_starts)) << r.error().message();
  }
}

class ServerRelaySlowConsumers : public ServerRelayThreeClients {
 protected:
  void SetUp() override {
    slow_consumer_limit = 3s;
    ServerRelayThreeClients::SetUp();
  }
};

TEST_F(ServerRelaySlowConsumers, AClientThatStopsReadingIsDroppedAndTheOthersStay) {
  phone_stops_reading();
  EXPECT_TRUE(logs.wait_for("warning client 'phone' has taken nothing sent to it for 3 s; dropping its connection",
                            30s))
      << logs.dump();
  EXPECT_TRUE(logs.wait_for("info client 'phone' disconnected: it stopped reading (nothing sent to it moved for 3 s)"))
      << logs.dump();
  // The clients that read stay, and what they send still arrives.
  send(*tablet, msg::ClipboardUpdate{91, ClipText{"still here"}});
  EXPECT_EQ(next(*laptop, 10s), Message(msg::ClipboardUpdate{91, ClipText{"still here"}})) << logs.dump();
  EXPECT_EQ(lines_with("client 'laptop' disconnected"), 0u) << logs.dump();
  EXPECT_EQ(lines_with("client 'tablet' disconnected"), 0u) << logs.dump();
}

// The waits on a peer shortened to a second (the wait for the receiver's answer to a
// few: the scripted receiver answers the offer first); dropping a client that stops
// reading takes longer than any test here.
class ServerRelayShortWaits : public ServerRelay {
 protected:
  void SetUp() override {
    limits.send_stall = 1s;
    limits.incoming_idle = 1s;
    limits.answer = 5s;
    slow_consumer_limit = 10min;
    start(true);
  }
};

TEST_F(ServerRelayShortWaits, ASendToAClientThatStopsReadingFailsWithAClearReason) {
  // The tablet reads nothing of it: its socket fills, then its file queue.
  test::write_file(dir.path() / "big.bin", std::string(16u << 20, 's'));
  auto r = send_request_to_port(dir.path() / "big.bin", "tablet");
  ASSERT_FALSE(r) << *r;
  EXPECT_EQ(r.error().message(), "'tablet' stopped taking the file (no progress for 1 s)");
}

TEST_F(ServerRelayShortWaits, AnIncomingTransferWhoseSenderGoesQuietIsCancelledAndItsPartialFileGone) {
  send(*laptop, msg::FileOffer{0x42, "quiet.bin", 100, std::nullopt});
  ASSERT_EQ(next_file(*laptop, 10s), Message(msg::FileAccept{0x42}));
  send(*laptop, msg::FileChunk{0x42, 0, text_bytes("0123456789")});
  EXPECT_EQ(next_file(*laptop, 20s),
            Message(msg::FileCancel{0x42, "transfer cancelled: nothing of it arrived for 1 s"}));
  EXPECT_TRUE(testing::folder_entries(dir.path() / "desk-downloads").empty());
}

TEST_F(ServerRelayShortWaits, AProbesLateAnswerIsNoWarning) {
  test::write_file(dir.path() / "out.txt", "payload");
  auto reply = std::async(std::launch::async, [&] { return send_request_to_port(dir.path() / "out.txt", "tablet"); });
  // The tablet answers everything but the file's probe, in time.
  std::optional<Message> probe;
  while (auto m = next_file(*tablet, 20s)) {
    if (*m == Message(greeting_probe())) {
      send(*tablet, msg::FileReject{GREETING_ID, "unsafe file name"});
    } else if (const auto* offer = std::get_if<msg::FileOffer>(&*m); offer && !offer->name.empty()) {
      send(*tablet, msg::FileAccept{offer->id});
    } else if (offer) {
      probe = *m;
      break;
    }
  }
  ASSERT_TRUE(probe) << logs.dump();
  auto r = reply.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(
      r.error().message().starts_with("sent 7 bytes, but tablet did not confirm that the file arrived (no answer in "))
      << r.error().message();
  // Its answer comes after the send gave up on it; a refusal of an offer of ours
  // after it is still news.
  const std::uint64_t probe_id = std::get<msg::FileOffer>(*probe).id;
  send(*tablet, msg::FileReject{probe_id, "unsafe file name"});
  send(*tablet, msg::FileReject{4242, "not this one"});
  EXPECT_TRUE(logs.wait_for("warning transfer 4242 rejected: not this one")) << logs.dump();
  EXPECT_EQ(lines_with("rejected: unsafe file name"), 0u) << logs.dump();
}

class ServerRelayFilesOff : public ServerRelay {
 protected:
  void SetUp() override { start(false); }
};

TEST_F(ServerRelayFilesOff, OffersToTheServerAreRefusedWhileRelayingGoesOn) {
  send(*laptop, msg::FileOffer{3, "a.txt", 1, std::nullopt});
  EXPECT_EQ(next(*laptop), Message(msg::FileReject{3, "receiving files is turned off on 'desk'"}));
  send(*laptop, msg::FileOffer{4, "a.txt", 1, "tablet"});
  EXPECT_EQ(next(*tablet), Message(msg::FileOffer{4, "a.txt", 1, "tablet"}));
  EXPECT_FALSE(fs::exists(dir.path() / "desk-downloads"));
}

class ServerRelayClipboardOff : public ServerRelay {
 protected:
  void SetUp() override { start(true, false); }
};

TEST_F(ServerRelayClipboardOff, ContentsStillPassBetweenClientsButTheServersClipboardIsLeftAlone) {
  send(*laptop, msg::ClipboardUpdate{41, ClipText{"from the laptop"}});
  EXPECT_EQ(next(*tablet), Message(msg::ClipboardUpdate{41, ClipText{"from the laptop"}}));
  send(*tablet, msg::ClipboardUpdate{42, ClipText{"from the tablet"}});
  EXPECT_EQ(next(*laptop), Message(msg::ClipboardUpdate{42, ClipText{"from the tablet"}}));
  // This computer's own copy is never read and never shared.
  clipboard->set({"copied on the desk", std::nullopt, std::nullopt, false});
  EXPECT_EQ(next(*laptop, 1500ms), std::nullopt);
  EXPECT_TRUE(clipboard->take_calls().empty());
}

}  // namespace
}  // namespace corvane
