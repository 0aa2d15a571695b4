// The Pairing page in headless frames: trusting a computer the server turned away,
// editing the trusted clients, copying this computer's fingerprint, and on a client
// fetching the server's fingerprint from a real TLS server on 127.0.0.1.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>

#include "corvane/net/identity.hpp"
#include "corvane/net/tls.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/runtime.hpp"
#include "gui_fixture.hpp"

namespace corvane::settings::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sixty-four lowercase hex digits, the form a saved fingerprint has. The log line and the expected
// configuration both use this constant, so a match shows that the value travelled from one to the
// other.
const std::string TURNED_AWAY = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A TLS server on 127.0.0.1 presenting an identity of its own, as corvane's server
// does. It listens from the start but completes handshakes only after serve(); until
// then connections wait unanswered.
class TlsServer {
 public:
  // Port 0 lets the system pick a free port, so tests cannot collide, and address() has a real
  // port to report only once bind() has run. Because listen() is called here, the system already
  // takes TCP connections before serve(), and a client waits for the TLS answer instead of being
  // refused.
  explicit TlsServer(const fs::path& identity_dir) {
    identity_ = load_or_create_identity(identity_dir, "desk").value();
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind({asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
  }
  // The runtime is halted first because accept_loop() uses the same acceptor from it; closing
  // comes after, when the loop is no longer meant to run.
  ~TlsServer() {
    runtime_.halt();
    acceptor_.close();
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  std::string fingerprint() const { return identity_.fingerprint(); }
  // Nothing waits for the detached loop, and it uses this object's members, so the server must
  // stay alive while the loop runs.
  void serve() { asio::co_spawn(runtime_.io(), accept_loop(), asio::detached); }

 private:
  // One TLS configuration is made up front and copied for each connection. The loop ends at the
  // first failed accept.
  asio::awaitable<void> accept_loop() {
    const auto config = ServerTlsConfig::create(identity_).value();
    for (;;) {
      auto socket = co_await accept_tcp(acceptor_);
      if (!socket) co_return;
      // Each handshake gets its own coroutine, so a client that stalls does not hold up the next
      // accept. The socket and the configuration are passed as parameters, which live in the
      // coroutine's frame; captures would belong to the temporary lambda and be gone once this
      // statement ends.
      asio::co_spawn(
          runtime_.io(),
          [](asio::ip::tcp::socket s, ServerTlsConfig c) -> asio::awaitable<void> {
            // The outcome is dropped: the tests need only the identity shown during the handshake.
            co_await tls_handshake_server(std::move(s), std::move(c));
          }(std::move(*socket), config),
          asio::detached);
    }
  }

  // Must stay declared before acceptor_, which is built from its io context. Members are destroyed
  // in reverse, so the acceptor also goes before the context it refers to.
  corvane::testing::Runtime runtime_{1};
  Identity identity_;
  asio::ip::tcp::acceptor acceptor_{runtime_.io()};
};

class PairingFrames : public GuiFixture {
 protected:
  // Draws frames until `pred` holds (at most `limit`).
  static bool frames_until(GuiHarness& gui, const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    // Each attempt draws a frame before it asks, so the predicate judges what that frame shows,
    // and background jobs get the frames they need to deliver their result.
    return corvane::testing::eventually(
        [&] {
          gui.frame();
          return pred();
        },
        limit);
  }
};

TEST_F(PairingFrames, AServerTrustsAComputerThatTriedToConnect) {
  write_config("name = \"desk\"\n[server]\n");
  // This line is where the page gets the fingerprint it offers; the configuration names no client
  // at all.
  write_data_file("corvane.log",
                  "2026-03-01T10:00:00.000000Z  WARN corvane::server: rejected unknown client with "
                  "fingerprint " +
                      TURNED_AWAY + ". If this is your machine, add it under [[server.trusted_clients]]\n");
  auto gui = open();
  gui->click("Pairing");
  EXPECT_TRUE(gui->has_text("Computers that tried to connect"));
  EXPECT_TRUE(gui->has_text(TURNED_AWAY));
  EXPECT_TRUE(gui->widget("Trust").disabled);

  // The name is typed with spaces around it to show that Trust trims them: "  laptop " is stored
  // as "laptop".
  gui->replace_text("##its name", "  laptop ");
  ASSERT_FALSE(gui->widget("Trust").disabled);
  gui->click("Trust");
  EXPECT_EQ(gui->app().form_server.trusted_clients, (std::vector<TrustedPeer>{{"laptop", TURNED_AWAY}}));
  // The configuration had no squares. Trusting the first client places this computer at (0, 0) and
  // the client beside it at (1, 0).
  EXPECT_EQ(gui->app().form_server.screens, (std::vector<ScreenPos>{{"desk", 0, 0}, {"laptop", 1, 0}}));
  EXPECT_TRUE(gui->has_text("You have unsaved changes."));

  gui->click("Save");
  const Config saved = saved_config();
  ASSERT_TRUE(saved.server);
  EXPECT_EQ(saved.server->trusted_clients, (std::vector<TrustedPeer>{{"laptop", TURNED_AWAY}}));
  // The link follows from the squares: laptop's x of 1 is one to the right of desk's 0, so desk's
  // right edge leads to laptop.
  EXPECT_EQ(saved.server->links, (std::vector<Link>{{"desk", Edge::Right, "laptop"}}));

  // The next refresh leaves the trusted fingerprint out, and the card goes.
  EXPECT_TRUE(gui->has_text("Computers that tried to connect"));
  // With no last refresh recorded the status is due at once, so the test need not wait for it to
  // grow old.
  gui->app().last_refresh.reset();
  gui->frame(2);
  EXPECT_FALSE(gui->has_text("Computers that tried to connect"));
}

TEST_F(PairingFrames, TrustedClientRowsAreEditedAddedAndRemoved) {
  const std::string fp_tablet(64, 'b');
  write_config("name = \"desk\"\n[server]\n[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
               std::string(64, 'a') + "\"\n[[server.trusted_clients]]\nname = \"tablet\"\nfingerprint = \"" +
               fp_tablet + "\"\n");
  auto gui = open();
  gui->click("Pairing");
  EXPECT_TRUE(gui->has_text("Clients allowed to connect"));
  EXPECT_FALSE(gui->has_text("Computers that tried to connect"));

  gui->click("\uFF0B Add client");
  // Add client appends a row with both fields blank, so back() is the new row here and in the
  // check after typing.
  ASSERT_EQ(gui->app().form_server.trusted_clients.back(), (TrustedPeer{"", ""}));
  // The new row is the last: its fields take the text as typed.
  const std::string colons = "AB:CD:" + std::string(60, 'E');
  gui->replace_text("##client name", "phone");
  gui->replace_text("##client fingerprint", colons);
  EXPECT_EQ(gui->app().form_server.trusted_clients.back(), (TrustedPeer{"phone", colons}));

  // "Remove" of the first row.
  const WidgetInfo* first_remove = nullptr;
  // Every row has a button labelled "Remove", so a click by label would not say which is meant.
  // The first one found belongs to laptop, the first client in the file.
  for (const WidgetInfo& w : gui->items().items()) {
    if (!first_remove && w.label == "Remove") first_remove = &w;
  }
  ASSERT_TRUE(first_remove) << gui->items().dump();
  gui->click(*first_remove);
  EXPECT_EQ(gui->app().form_server.trusted_clients,
            (std::vector<TrustedPeer>{{"tablet", fp_tablet}, {"phone", colons}}));

  gui->click("Save");
  const Config saved = saved_config();
  ASSERT_TRUE(saved.server);
  // Typed text is put into its stored form only on Save: "AB:CD:" and 60 times E lose their colons
  // and become lowercase, 4 + 60 = 64 digits.
  EXPECT_EQ(saved.server->trusted_clients,
            (std::vector<TrustedPeer>{{"tablet", fp_tablet}, {"phone", "abcd" + std::string(60, 'e')}}));
}

TEST_F(PairingFrames, RemovingTheOnlyTrustedRowLeavesTheHeaderRow) {
  write_config("name = \"desk\"\n[server]\n[[server.trusted_clients]]\nname = \"laptop\"\nfingerprint = \"" +
               std::string(64, 'a') + "\"\n");
  auto gui = open();
  gui->click("Pairing");
  ASSERT_TRUE(gui->has("##client name"));
  gui->click("Remove");
  EXPECT_TRUE(gui->app().form_server.trusted_clients.empty());
  EXPECT_TRUE(gui->has_text("Name"));
  EXPECT_TRUE(gui->has_text("Fingerprint"));
  EXPECT_FALSE(gui->has("##client name"));
  EXPECT_FALSE(gui->has("##client fingerprint"));
  EXPECT_FALSE(gui->has("Remove"));
  EXPECT_TRUE(gui->has("\uFF0B Add client"));
}

TEST_F(PairingFrames, CopyPutsThisComputersFingerprintOnTheClipboard) {
  auto gui = open();
  gui->click("Pairing");
  // Opens the same identity folder as the window, so both sides must arrive at the same
  // fingerprint.
  const auto own = load_or_create_identity(paths.identity_dir, "desk");
  ASSERT_TRUE(own);
  EXPECT_TRUE(gui->has_text(own->fingerprint()));
  gui->click("Copy");
  EXPECT_STREQ(ImGui::GetClipboardText(), own->fingerprint().c_str());
  EXPECT_TRUE(gui->has_text("Fingerprint copied."));
}

TEST_F(PairingFrames, AnUnreadableIdentityIsShownInsteadOfTheFingerprint) {
  // A plain file takes the path of the identity folder, so the identity can be neither read nor
  // created there.
  write_data_file("identity", "a file where the folder should be");
  auto gui = open();
  gui->click("Pairing");
  const auto& own = gui->app().status.own_fingerprint;
  ASSERT_FALSE(own);
  EXPECT_TRUE(own.error().starts_with("could not read identity: ")) << own.error();
  EXPECT_TRUE(gui->has_text(own.error()));
  EXPECT_FALSE(gui->has("Copy"));
}

TEST_F(PairingFrames, AClientFetchesTheServersFingerprintAndAdoptsIt) {
  TlsServer server(dir.path() / "server-identity");
  // A fingerprint pinned earlier: the form starts with it and with nothing unsaved.
  const std::string pinned(64, 'c');
  write_config("name = \"laptop\"\n[client]\nserver = \"" + server.address() + "\"\nserver_fingerprint = \"" + pinned +
               "\"\n");
  auto gui = open();
  gui->click("Pairing");
  EXPECT_FALSE(gui->has_text("You have unsaved changes."));
  EXPECT_TRUE(gui->has_text("Server fingerprint"));
  EXPECT_TRUE(gui->has_text("Then, on the server"));
  EXPECT_FALSE(gui->has_text("Clients allowed to connect"));

  // The server does not answer yet: the window goes on drawing, one probe at a time.
  gui->click("Get it from the server");
  // A job that is set means a probe is under way, and the button stays disabled until it ends,
  // which keeps a second one from starting.
  EXPECT_TRUE(gui->app().probe_job);
  EXPECT_TRUE(gui->widget("Get it from the server").disabled);
  // The connection is taken by the listening socket but no handshake follows, so the probe ends by
  // its own time limit. The 15 seconds here only have to be longer than that.
  ASSERT_TRUE(frames_until(
      *gui, [&] { return gui->has_text("Could not reach the server: timed out"); }, 15s))
      << gui->items().dump();
  EXPECT_FALSE(gui->widget("Get it from the server").disabled);

  // Must come after the timeout has been seen. A connection left over from the first probe may be
  // accepted now too; it has its own coroutine and does not block the second probe.
  server.serve();
  // Typed again as it was saved: still nothing unsaved.
  gui->replace_text("##server fingerprint", pinned);
  EXPECT_EQ(gui->app().form_server_fingerprint, pinned);
  EXPECT_FALSE(gui->has_text("You have unsaved changes."));
  gui->click("Get it from the server");
  ASSERT_TRUE(frames_until(
      *gui, [&] { return gui->has_text(server.fingerprint()); }, 15s))
      << gui->items().dump();
  EXPECT_TRUE(
      gui->has_text("The server presented this fingerprint. Use it only if it matches the one on the "
                    "server's Pairing page:"));
  gui->click("It matches, use it");
  // Accepting the fingerprint changes the form and clears the probe result, which takes the button
  // away; the file keeps the pinned value until Save.
  EXPECT_EQ(gui->app().form_server_fingerprint, server.fingerprint());
  EXPECT_FALSE(gui->app().probe_result);
  EXPECT_FALSE(gui->has("It matches, use it"));
  EXPECT_TRUE(gui->has_text("You have unsaved changes."));

  gui->click("Save");
  const Config saved = saved_config();
  ASSERT_TRUE(saved.client);
  EXPECT_EQ(saved.client->server_fingerprint, server.fingerprint());
}

TEST_F(PairingFrames, NoProbeWithoutAServerAddress) {
  // Three spaces count as no address, the same as an empty one would.
  write_config("name = \"laptop\"\n[client]\nserver = \"   \"\n");
  auto gui = open();
  gui->click("Pairing");
  EXPECT_TRUE(gui->widget("Get it from the server").disabled);
  // Clicking the disabled button must do nothing, so no job appears.
  gui->click("Get it from the server");
  EXPECT_FALSE(gui->app().probe_job);
}

}  // namespace
}  // namespace corvane::settings::testing
