/*
 * Drives the server probe against listeners on the loopback address and follows its result into
 * the form. start_server_probe puts a job slot in the app and a worker fills it;
 * take_probe_result, called once per frame, moves a finished result into the app and drops the
 * slot. While the slot is held no second probe can start. The last two tests set the result or the
 * slot by hand, so they need neither worker nor network.
 */
#include "pairing/server_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "corvane/core/path_text.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "pairing/probe_actions.hpp"

namespace corvane::settings {
namespace {

using namespace std::chrono_literals;

// A TCP listener on 127.0.0.1 that takes connections only when asked: until then
// the kernel completes them and they wait in its backlog, never answered.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the kernel choose a free one; getsockname reads it back into
    // the same structure, so tests running side by side do not collide.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the socket as closed, so the destructor after an explicit close() does not close the
    // number again when something else may already have it.
    fd_ = -1;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The next connection, waiting at most `limit`; -1 when none came.
  int accept(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    // poll gives 0 on a timeout and -1 on an error, and both end as -1. A limit of zero only looks
    // at what is already waiting.
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// True when the peer of `fd` closes its end within `limit`; what it sent before is skipped.
bool peer_closed(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The remaining time is worked out anew in each round, so data trickling in cannot stretch the
    // wait beyond `limit`.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[4096];
    // Zero is an orderly close and a negative value an error such as a reset; both mean the peer
    // is gone. Anything received before that is thrown away.
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

SettingsApp client_form(const std::filesystem::path& identity_dir, std::string address) {
  SettingsApp app;
  app.paths.identity_dir = identity_dir;
  app.form_name = "laptop";
  app.is_server = false;
  app.form_server_address = std::move(address);
  return app;
}

// Takes the probe's result once per "frame" until it is there.
// Waits for the probe's result, then for its worker to end (it lets go of the slot
// last), so nothing of the worker is still running when the test ends.
ProbeResult wait_for_probe(SettingsApp& app, std::chrono::milliseconds limit = 15s) {
  // Has to be taken before the first poll, because take_probe_result drops the app's pointer.
  // Being weak, it does not keep the slot alive and expires when the worker lets go of its share.
  std::weak_ptr<JobSlot<ProbeResult>> worker_slot = app.probe_job;
  bool done = corvane::testing::eventually(
      [&] {
        take_probe_result(app);
        return !app.probe_job;
      },
      limit);
  // Throws because ASSERT macros need a function returning void; the exception still fails the
  // calling test.
  if (!done || !app.probe_result) throw std::runtime_error("the probe gave no result");
  if (!corvane::testing::eventually([&] { return worker_slot.expired(); }, limit))
    throw std::runtime_error("the probe's worker did not end");
  return *app.probe_result;
}

TEST(ServerProbe, AddressWithoutAnyColonGetsTheDefaultPort) {
  struct Case {
    std::string typed, used;
  } cases[] = {
      {"desk", "desk:24850"},
      {"192.168.1.10", "192.168.1.10:24850"},
      {"desk:9000", "desk:9000"},
      {"[fe80::1]", "[fe80::1]"},  // any colon counts as a port separator
      {"::1", "::1"},
      {"desk:", "desk:"},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_address(c.typed), c.used) << c.typed;
}

TEST(ServerProbe, StalledServerTimesOutAfterFiveSecondsWithoutHoldingUpTheWindow) {
  corvane::testing::TempDir dir("corvane-probe");
  Listener stalled;
  // The spaces and the tab have to be trimmed for the probe to reach the listener at all.
  auto app = client_form(dir.path() / "identity", "  " + stalled.address() + "\t");

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(start_server_probe(app));
  // The click returns at once: the slot is held and empty, the button is disabled.
  take_probe_result(app);
  EXPECT_TRUE(app.probe_job);
  EXPECT_FALSE(app.probe_result);
  EXPECT_FALSE(can_start_server_probe(app));
  // A second click while the slot is held starts nothing and leaves the running probe as it is.
  EXPECT_FALSE(start_server_probe(app));

  EXPECT_EQ(wait_for_probe(app), ProbeResult(std::unexpected(std::string("timed out"))));
  // The lower bound shows that the deadline ended the probe and not some earlier failure.
  EXPECT_GE(std::chrono::steady_clock::now() - started, PROBE_DEADLINE);
  EXPECT_TRUE(can_start_server_probe(app));

  // The abandoned connection is closed once the probe is over.
  int fd = stalled.accept(5s);
  // The kernel completed this connection long ago and kept it in the backlog, so it can be picked
  // up even though the probe is over. Whatever the probe sent is still queued ahead of the close,
  // and peer_closed skips it.
  ASSERT_GE(fd, 0) << "the probe's connection never reached the listener";
  EXPECT_TRUE(peer_closed(fd, 10s));
  ::close(fd);
}

TEST(ServerProbe, FailuresComeBackAsTheirText) {
  corvane::testing::TempDir dir("corvane-probe");
  Listener closed;
  const std::string closed_address = closed.address();
  // The address is noted first and the listener then closed, which leaves a port where nobody
  // listens and connecting is refused at once.
  closed.close();
  auto app = client_form(dir.path() / "identity", closed_address);
  ASSERT_TRUE(start_server_probe(app));
  EXPECT_EQ(wait_for_probe(app), ProbeResult(std::unexpected(std::string("io: Connection refused"))));
  EXPECT_EQ(probe_failure_note(app.probe_result->error()), "Could not reach the server: io: Connection refused");

  // Something that is not a TLS server answers and hangs up.
  Listener web;
  app.form_server_address = web.address();
  ASSERT_TRUE(start_server_probe(app));
  // Nothing has called take_probe_result since the start, so it was the start itself that cleared
  // the refusal from before.
  EXPECT_FALSE(app.probe_result) << "a new probe clears the last result";
  int fd = web.accept(10s);
  ASSERT_GE(fd, 0);
  const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
  ASSERT_EQ(::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
  ::close(fd);
  auto result = wait_for_probe(app);
  ASSERT_FALSE(result.has_value());
  // Only the prefix is compared: the hang-up and the bytes that are not TLS can surface as
  // different errors, depending on which the probe notices first.
  EXPECT_EQ(result.error().rfind("io: ", 0), 0u) << result.error();
}

TEST(ServerProbe, CreatesThisComputersIdentityFirst) {
  corvane::testing::TempDir dir("corvane-probe");
  Listener closed;
  const std::string address = closed.address();
  closed.close();
  auto app = client_form(dir.path() / "new" / "identity", address);
  ASSERT_TRUE(start_server_probe(app));
  // The probe itself fails here, which does not matter: both files must exist even when no server
  // answers.
  wait_for_probe(app);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "new" / "identity" / "cert.der"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "new" / "identity" / "key.der"));
}

TEST(ServerProbe, IdentityThatCannotBeCreatedIsTheResultAndNamesItsFolder) {
  corvane::testing::TempDir dir("corvane-probe");
  // A plain file as the parent makes creating the folder fail for every user, including root, whom
  // missing permissions would not stop.
  std::ofstream(dir.path() / "plain-file") << "not a folder";
  Listener unused;
  const auto identity_dir = dir.path() / "plain-file" / "identity";
  auto app = client_form(identity_dir, unused.address());
  ASSERT_TRUE(start_server_probe(app));
  const std::string failure = "Could not use this computer's identity folder " + display_path(identity_dir) + ": " +
                              std::make_error_code(std::errc::not_a_directory).message();
  EXPECT_EQ(wait_for_probe(app), ProbeResult(std::unexpected(failure)));
  // The probe has already ended, so a connection would be in the backlog by now and no waiting is
  // needed.
  EXPECT_EQ(unused.accept(0ms), -1) << "no connection without an identity";
  // The server was never asked: the note does not blame it.
  EXPECT_EQ(probe_failure_note(failure), failure);
}

TEST(ServerProbe, BlankAddressCannotStartAProbe) {
  corvane::testing::TempDir dir("corvane-probe");
  // The last case ends in a no-break space, written as its two UTF-8 bytes: it counts as blank
  // too.
  for (std::string blank : {"", "   ", "\t\xC2\xA0"}) {
    auto app = client_form(dir.path() / "identity", blank);
    EXPECT_FALSE(can_start_server_probe(app));
    EXPECT_FALSE(start_server_probe(app));
    EXPECT_FALSE(app.probe_job);
  }
}

TEST(ServerProbe, AdoptingTakesOnlyAFetchedFingerprint) {
  SettingsApp app;
  app.form_server_fingerprint = "typed earlier";
  app.probe_result = std::unexpected(std::string("timed out"));
  // Adopting a failure changes nothing: the typed fingerprint stays, and so does the error. Only a
  // fetched fingerprint is copied into the form, and it then clears the result.
  adopt_probe_fingerprint(app);
  EXPECT_EQ(app.form_server_fingerprint, "typed earlier");
  EXPECT_TRUE(app.probe_result);

  const std::string fetched(64, 'b');
  app.probe_result = fetched;
  adopt_probe_fingerprint(app);
  EXPECT_EQ(app.form_server_fingerprint, fetched);
  EXPECT_FALSE(app.probe_result);
}

TEST(ServerProbe, FrameUpdateTakesTheResultOnceAndDropsTheSlot) {
  SettingsApp app;
  app.probe_result = std::unexpected(std::string("an older result"));
  auto slot = std::make_shared<JobSlot<ProbeResult>>();
  app.probe_job = slot;
  take_probe_result(app);
  // An empty slot means the worker is not done, so neither the slot nor the older result is
  // touched. Once something is stored, one call moves it over and releases the slot.
  EXPECT_EQ(app.probe_job, slot) << "still running";
  EXPECT_EQ(app.probe_result, ProbeResult(std::unexpected(std::string("an older result"))));

  slot->store(std::string(64, 'c'));
  take_probe_result(app);
  EXPECT_FALSE(app.probe_job);
  EXPECT_EQ(app.probe_result, ProbeResult(std::string(64, 'c')));
}

}  // namespace
}  // namespace corvane::settings
