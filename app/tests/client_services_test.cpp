// The client role's services against a scripted TLS server on 127.0.0.1: files
// received and sent, clipboard contents both ways, and `corvane send` through the
// client's own control port.
#include <gtest/gtest.h>

#include "services/files/delivery_probe.hpp"

#include "client/client_role.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/net/framed.hpp"
#include "corvane/net/read_deadline.hpp"
#include "corvane/net/tls.hpp"
#include "corvane/platform/scripted.hpp"
#include "corvane/platform/scripted_clipboard.hpp"
#include "corvane/testing/files.hpp"
#include "role_test_support.hpp"
#include "services/control/send_command.hpp"
#include "test_support.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::text_bytes;

// The test plays the server by hand. SetUp starts the real client role against a local listener
// and takes its first connection, so each test begins inside a greeted session. `send` and `next`
// then speak for the server, `request` speaks for a local `corvane send`, and the scripted
// clipboard stands for the user.
class ClientServices : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = std::make_unique<asio::ip::tcp::acceptor>(rt.io(), test::loopback(0));
    // Picked before the client starts, because both the client's control port and the later
    // requests need the same number.
    control_port = test::free_port();
    Config config;
    config.name = "laptop";
    config.client = ClientConfig{"127.0.0.1:" + std::to_string(listener->local_endpoint().port()),
                                 test::identity_of("desk").fingerprint()};
    config.files.download_dir = downloads.string();
    // Read once, here; a fixture that wants another value must set it before this SetUp runs.
    config.clipboard.enabled = clipboard_enabled;
    // The client gets forwarding wrappers, so the test keeps its own hold on the same scripted
    // objects and can change and inspect them while the client runs.
    ClientPlatform platform{forward_to(injector), forward_to(monitors),
                            ServicePlatform{forward_to(clipboard), test::loopback(control_port)}};
    running = rt.start(run_paired(config, test::identity_of("laptop"), std::move(platform)));
    // The client must be running first: this blocks until it has connected and sent its Hello.
    accept_session();
  }
  void TearDown() override { rt.halt(); }

  // Takes the client's next connection and greets it.
  void accept_session() {
    auto tls = ServerTlsConfig::create(test::identity_of("desk"));
    ASSERT_TRUE(tls);
    // The long limit leaves room for the pause the client makes before it reconnects, as some
    // tests call this a second time.
    auto est = rt.run(tls_accept(*listener, *tls), 30s);
    ASSERT_TRUE(est) << est.error().display();
    // Kept beside the two halves so that a test can end the session with a close.
    conn = est->stream;
    auto [r, w] = split(conn);
    reader = std::make_unique<FramedReader>(std::move(r));
    writer = std::move(w);
    // The client speaks first, and its Hello must come before the Welcome is sent. A failed ASSERT
    // leaves only this function; the test that called it goes on.
    auto hello = next(10s);
    ASSERT_TRUE(hello && std::holds_alternative<msg::Hello>(*hello));
    send(msg::Welcome{PROTOCOL_VERSION, "desk"});
  }

  void send(Message m) {
    // The lambda captures nothing and takes the message by value, so the coroutine owns what it
    // sends; the writer is a reference to the fixture's member, which outlives the call.
    auto write = [](WriteHalf& w, Message message) -> asio::awaitable<bool> {
      const Message named = std::move(message);
      auto done = co_await write_frame(w, named);
      co_return done.has_value();
    };
    ASSERT_TRUE(rt.run(write(writer, std::move(m))));
  }

  // The client's next message but heartbeats and screen reports.
  std::optional<Message> next(std::chrono::milliseconds limit = 10s) {
    // One deadline covers the whole call. Skipped heartbeats use up the time that is left and do
    // not start it anew, so a client that only sends heartbeats cannot keep this waiting.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      // The outer limit is 5 s longer, so the read's own deadline ends the wait first and comes
      // back as an empty message, not as a failed run.
      auto frame = rt.run(read_frame_within(*reader, left), left + 5s);
      // A timeout, an error and the end of the connection all look the same to the caller.
      if (!frame.message) return std::nullopt;
      const Message& m = *frame.message;
      if (std::holds_alternative<msg::Heartbeat>(m) || std::holds_alternative<msg::ScreensChanged>(m)) continue;
      return m;
    }
  }

  // Blocks until the client has answered, which often needs the test to act as the server
  // meanwhile; the tests therefore call it through std::async.
  Result<std::string> request(const fs::path& file, std::optional<std::string> to) {
    return rt.run(send_request(test::loopback(control_port), file, std::move(to)), 30s);
  }

  bool clipboard_enabled = true;
  testing::TempDir dir;
  // Built from `dir`, so it has to be declared after it.
  fs::path downloads = dir.path() / "in";
  testing::LogCapture logs{{"corvane::client", "corvane::files"}};
  testing::Runtime& rt = testing::Runtime::leaked();
  std::shared_ptr<ScriptedInjector> injector = std::make_shared<ScriptedInjector>();
  std::shared_ptr<ScriptedMonitors> monitors =
      std::make_shared<ScriptedMonitors>(std::vector<Monitor>{Monitor{"M", {0, 0, 1920, 1080}, true}});
  std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
  std::unique_ptr<asio::ip::tcp::acceptor> listener;
  int control_port = 0;
  std::future<Result<void>> running;
  std::shared_ptr<TlsConnection> conn;
  std::unique_ptr<FramedReader> reader;
  WriteHalf writer;
};

TEST_F(ClientServices, FilesFromTheServerAreReceivedAndAnswered) {
  // The offered name tries to leave the folder; only its last part is used, and the file lands in
  // the download folder as report.txt.
  send(msg::FileOffer{21, "../report.txt", 5, std::nullopt});
  send(msg::FileChunk{21, 0, text_bytes("hello")});
  send(msg::FileEnd{21, sha256(std::string_view("hello"))});
  EXPECT_EQ(next(), Message(msg::FileAccept{21}));
  ASSERT_TRUE(logs.wait_for("received " + (downloads / "report.txt").string())) << logs.dump();
  EXPECT_EQ(test::read_file(downloads / "report.txt"), "hello");

  send(msg::FileOffer{22, "x.txt", 3, std::nullopt});
  send(msg::FileChunk{22, 0, text_bytes("abc")});
  // The checksum of "abd" for the content "abc": the offer is still accepted first, and the
  // mismatch shows only at the end.
  send(msg::FileEnd{22, sha256(std::string_view("abd"))});
  EXPECT_EQ(next(), Message(msg::FileAccept{22}));
  EXPECT_EQ(next(), Message(msg::FileCancel{22, "checksum mismatch"}));
  EXPECT_FALSE(fs::exists(downloads / "x.txt"));
  // The temporary name holds the transfer id in hexadecimal: 22 is 16. It must be gone as well,
  // not just the final name.
  EXPECT_FALSE(fs::exists(downloads / ".x.txt.16.part"));
}

TEST_F(ClientServices, AnUnfinishedTransferEndsWithItsSession) {
  send(msg::FileOffer{30, "half.bin", 10, std::nullopt});
  send(msg::FileChunk{30, 0, text_bytes("01234")});
  EXPECT_EQ(next(), Message(msg::FileAccept{30}));
  // Id 30 is 1e in hexadecimal. The file must exist now, or its absence later would prove nothing.
  ASSERT_TRUE(fs::exists(downloads / ".half.bin.1e.part"));
  conn->close();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // The client cleans up on its own time after the close, so this polls until the file is gone or
  // 10 s have passed.
  while (fs::exists(downloads / ".half.bin.1e.part") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(fs::exists(downloads / ".half.bin.1e.part"));
  // The client comes back; the next session works as before.
  accept_session();
  send(msg::FileOffer{31, "whole.bin", 2, std::nullopt});
  EXPECT_EQ(next(), Message(msg::FileAccept{31}));
}

TEST_F(ClientServices, ClipboardContentsTravelBothWaysWithoutEcho) {
  send(msg::ClipboardUpdate{5, ClipText{"from the server"}});
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // Waits until the server's text is on the clipboard before copying something else; otherwise the
  // copy could come before the update and would not be numbered after it.
  while (clipboard->offer().text != "from the server" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(clipboard->offer().text, "from the server");
  // The first content the client sends is its own next copy, numbered above 5.
  clipboard->set({"copied here", std::nullopt, std::nullopt, false});
  // 5 + 1 = 6. An echo of the server's text would have arrived ahead of this message and failed
  // the comparison.
  EXPECT_EQ(next(), Message(msg::ClipboardUpdate{6, ClipText{"copied here"}}));
}

TEST_F(ClientServices, SendRequestsGoToTheServerWhileConnected) {
  test::write_file(dir.path() / "out.txt", "payload");
  auto reply = std::async(std::launch::async, [&] { return request(dir.path() / "out.txt", "tablet"); });
  auto offer = next();
  ASSERT_TRUE(offer && std::holds_alternative<msg::FileOffer>(*offer));
  // The client picks the id, so the later frames are checked against the one in its offer.
  const auto o = std::get<msg::FileOffer>(*offer);
  EXPECT_EQ(o.name, "out.txt");
  EXPECT_EQ(o.to, "tablet");
  // The content comes before the test has sent its FileAccept: the sender does not wait for it.
  // Seven bytes fit in one chunk.
  EXPECT_EQ(next(), Message(msg::FileChunk{o.id, 0, text_bytes("payload")}));
  EXPECT_EQ(next(), Message(msg::FileEnd{o.id, sha256(std::string_view("payload"))}));
  send(msg::FileAccept{o.id});
  // The probe after the end, refused as every receiver refuses it: the file arrived.
  EXPECT_EQ(next(), Message(msg::FileOffer{o.id ^ PROBE_ID_BIT, "", 0, "tablet"}));
  // The probe has an empty name and carries the file's id with one bit flipped, so its refusal
  // cannot be taken for a refusal of the file itself.
  send(msg::FileReject{o.id ^ PROBE_ID_BIT, "unsafe file name"});
  auto r = reply.get();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, "sent 7 bytes to tablet");

  // Without a destination the label is the server; a rejection is the error. The
  // server is the connection's own peer: a greeting probe goes before the first file.
  reply = std::async(std::launch::async, [&] { return request(dir.path() / "out.txt", std::nullopt); });
  // The relayed file above had no greeting probe before it; this one goes to the server itself and
  // has one.
  EXPECT_EQ(next(), Message(greeting_probe()));
  offer = next();
  ASSERT_TRUE(offer && std::holds_alternative<msg::FileOffer>(*offer));
  EXPECT_EQ(std::get<msg::FileOffer>(*offer).to, std::nullopt);
  send(msg::FileReject{std::get<msg::FileOffer>(*offer).id, "receiving files is turned off on 'desk'"});
  r = reply.get();
  ASSERT_FALSE(r);
  // The receiver's reason reaches the local caller word for word.
  EXPECT_EQ(r.error().message(), "receiving files is turned off on 'desk'");
}

TEST_F(ClientServices, AServerThatTakesTheFileButNeverAnswersTheProbeIsConfirmedByItsTcp) {
  // A server written from the protocol alone may ignore the probe; it is the
  // connection's own peer, so its TCP's acknowledgements and its silence count.
  test::write_file(dir.path() / "out.txt", "payload");
  auto reply = std::async(std::launch::async, [&] { return request(dir.path() / "out.txt", std::nullopt); });
  EXPECT_EQ(next(), Message(greeting_probe()));
  auto offer = next();
  ASSERT_TRUE(offer && std::holds_alternative<msg::FileOffer>(*offer));
  const auto o = std::get<msg::FileOffer>(*offer);
  send(msg::FileAccept{o.id});
  EXPECT_EQ(next(), Message(msg::FileChunk{o.id, 0, text_bytes("payload")}));
  EXPECT_EQ(next(), Message(msg::FileEnd{o.id, sha256(std::string_view("payload"))}));
  // This probe is left unanswered on purpose, and the request must succeed all the same.
  EXPECT_EQ(next(), Message(msg::FileOffer{o.id ^ PROBE_ID_BIT, "", 0, std::nullopt}));
  auto r = reply.get();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, "sent 7 bytes to server");
}

TEST_F(ClientServices, ASendWhoseServerGoesAwayMidFileSaysWhichAndWhy) {
  // Relayed to the tablet; the server goes away long before the end.
  test::write_file(dir.path() / "big.bin", std::string(8u << 20, 'b'));
  auto reply = std::async(std::launch::async, [&] { return request(dir.path() / "big.bin", "tablet"); });
  auto offer = next();
  ASSERT_TRUE(offer && std::holds_alternative<msg::FileOffer>(*offer)) << logs.dump();
  auto chunk = next();
  ASSERT_TRUE(chunk && std::holds_alternative<msg::FileChunk>(*chunk)) << logs.dump();
  conn->close();
  auto r = reply.get();
  ASSERT_FALSE(r) << *r;
  // Only the beginning is compared, since the reason after it depends on how the close is noticed.
  EXPECT_TRUE(r.error().message().starts_with("lost the connection to 'desk': ")) << r.error().message();
}

TEST_F(ClientServices, ARequestMadeWithoutAConnectionWaitsForTheNextSession) {
  test::write_file(dir.path() / "later.txt", "waited");
  conn->close();
  // The client must have noticed the loss before the request is made, or the request could still
  // start in the old session.
  ASSERT_TRUE(logs.wait_for("info disconnected; reconnecting")) << logs.dump();
  auto reply = std::async(std::launch::async, [&] { return request(dir.path() / "later.txt", std::nullopt); });
  // A wait of zero only looks: the request is still open and has not failed for want of a
  // connection.
  ASSERT_EQ(reply.wait_for(0s), std::future_status::timeout);

  accept_session();
  std::optional<Message> offer;
  // Passes over other messages of the new session. The greeting probe is itself a FileOffer, so
  // the loop stops there and not at the file.
  while ((offer = next()) && !std::holds_alternative<msg::FileOffer>(*offer)) {
  }
  EXPECT_EQ(offer, Message(greeting_probe()));
  send(msg::FileReject{GREETING_ID, "unsafe file name"});
  offer = next();
  ASSERT_TRUE(offer) << logs.dump();
  const auto o = std::get<msg::FileOffer>(*offer);
  EXPECT_EQ(o.name, "later.txt");
  EXPECT_EQ(next(), Message(msg::FileChunk{o.id, 0, text_bytes("waited")}));
  EXPECT_EQ(next(), Message(msg::FileEnd{o.id, sha256(std::string_view("waited"))}));
  send(msg::FileAccept{o.id});
  EXPECT_EQ(next(), Message(msg::FileOffer{o.id ^ PROBE_ID_BIT, "", 0, std::nullopt}));
  send(msg::FileReject{o.id ^ PROBE_ID_BIT, "unsafe file name"});
  auto r = reply.get();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, "sent 6 bytes to server");
}

TEST_F(ClientServices, LocalChangesMadeWithoutAConnectionAreSentByTheNextSession) {
  conn->close();
  ASSERT_TRUE(logs.wait_for("info disconnected; reconnecting")) << logs.dump();
  // Empties the record, so that a ReadText found below belongs to the copy made after the
  // connection was lost.
  clipboard->take_calls();
  clipboard->set({"copied while away", std::nullopt, std::nullopt, false});
  // The clipboard thread has read it while there was no session.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool read = false;
  while (!read && std::chrono::steady_clock::now() < deadline) {
    // `read` stays set once a ReadText was seen, as later rounds look only at newer calls.
    for (auto call : clipboard->take_calls()) read = read || call == ScriptedClipboard::Call::ReadText;
    if (!read) std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(read);
  // Only now may the client return. If the copy were first read during the new session, this would
  // be an ordinary change and not one kept from before.
  accept_session();
  std::optional<Message> m;
  while ((m = next()) && !std::holds_alternative<msg::ClipboardUpdate>(*m)) {
  }
  ASSERT_TRUE(m) << logs.dump();
  EXPECT_EQ(std::get<msg::ClipboardUpdate>(*m).content, ClipContent(ClipText{"copied while away"}));
}

class ClientServicesClipboardOff : public ClientServices {
 protected:
  // The flag is set first because the base SetUp copies it into the config and starts the client.
  void SetUp() override {
    clipboard_enabled = false;
    ClientServices::SetUp();
  }
};

TEST_F(ClientServicesClipboardOff, ReceivedContentsAreDroppedAndLocalChangesNeverSent) {
  send(msg::ClipboardUpdate{5, ClipText{"from the server"}});
  clipboard->set({"copied here", std::nullopt, std::nullopt, false});
  // Nothing marks the absence of a message, so the test listens for a fixed time. It covers both
  // directions: no echo of the update and no word of the local copy.
  EXPECT_EQ(next(1500ms), std::nullopt);
  // With the clipboard turned off, the client does not even read it.
  EXPECT_TRUE(clipboard->take_calls().empty());
  EXPECT_NE(clipboard->offer().text, "from the server");
}

}  // namespace
}  // namespace corvane
