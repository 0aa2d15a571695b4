// The settings program's server fingerprint probe against a real corvane server.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "corvane/core/file_io.hpp"
#include "corvane/net/fingerprint.hpp"
#include "corvane/testing/eventually.hpp"
#include "e2e_fixture.hpp"
#include "pairing/probe_actions.hpp"
#include "state/settings_app.hpp"

namespace corvane::e2e {
namespace {

using settings::ProbeResult;
using settings::SettingsApp;

class SettingsProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    auto why = program_missing();
    ASSERT_FALSE(why) << *why;
  }

  // The server of `rig` probed from a client form whose identity lives in `identity_dir`.
  ProbeResult probe(Rig& rig, const std::filesystem::path& identity_dir) {
    SettingsApp app;
    app.paths.identity_dir = identity_dir;
    app.form_name = Rig::kClientName;
    app.is_server = false;
    app.form_server_address = " 127.0.0.1:" + std::to_string(rig.port) + " ";
    if (!settings::start_server_probe(app)) throw std::runtime_error("the probe did not start");
    // The worker lets go of its slot last: waiting for that leaves nothing of it running.
    std::weak_ptr<settings::JobSlot<ProbeResult>> worker_slot = app.probe_job;
    bool done = testing::eventually(
        [&] {
          settings::take_probe_result(app);
          return !app.probe_job;
        },
        15s);
    if (!done || !app.probe_result) throw std::runtime_error("the probe gave no result\n" + rig.report());
    if (!testing::eventually([&] { return worker_slot.expired(); }, 15s))
      throw std::runtime_error("the probe's worker did not end");
    return *app.probe_result;
  }

  // The server's fingerprint.txt without its line end.
  static std::string fingerprint_file(const Rig& rig) {
    auto text = read_whole_file(rig.server_dir / "fingerprint.txt");
    if (!text) throw std::runtime_error("no fingerprint.txt");
    return text->substr(0, text->find_first_of("\r\n"));
  }
};

TEST_F(SettingsProbe, TrustedClientReadsTheServersFingerprint) {
  Rig rig;
  rig.start_server();
  EXPECT_EQ(probe(rig, rig.client_dir / "identity"), ProbeResult(rig.server_fp)) << rig.report();
  EXPECT_EQ(fingerprint_file(rig), rig.server_fp);
}

TEST_F(SettingsProbe, UntrustedClientStillReadsItAndTheServerListsItsFingerprint) {
  Rig rig(RigOptions{.trust_client = false});
  rig.start_server();
  std::size_t from = rig.server_lines();
  // This computer has no identity yet: the probe creates it and presents it.
  const auto identity_dir = rig.root.path() / "settings" / "identity";
  EXPECT_EQ(probe(rig, identity_dir), ProbeResult(rig.server_fp)) << rig.report();
  auto cert = read_whole_file(identity_dir / "cert.der");
  ASSERT_TRUE(cert);
  const std::vector<std::uint8_t> der(cert->begin(), cert->end());
  rig.expect_server("rejected unknown client with fingerprint " + cert_fingerprint(der) +
                        ". If this is your machine, add it under [[server.trusted_clients]]",
                    Rig::kWait, from);
}

}  // namespace
}  // namespace corvane::e2e
