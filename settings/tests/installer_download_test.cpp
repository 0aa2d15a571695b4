#include "updates/installer_download.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/testing/allocation_probe.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/https_server.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "state/desktop_open.hpp"
#include "state/update_actions.hpp"

namespace corvane::settings {
namespace {

namespace fs = std::filesystem;
using corvane::testing::HttpsRoute;
using corvane::testing::HttpsServer;

// Bytes that look like nothing in particular, so that a shifted or truncated copy differs.
std::string installer_bytes(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 12345;
  for (auto& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::vector<fs::path> entries_of(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

TEST(InstallerFileName, LastSegmentWithOnlySafeCharacters) {
  const struct {
    const char* url;
    const char* name;
  } cases[] = {
      {"https://example.org/dl/CorvaneSetup-1.1.exe", "CorvaneSetup-1.1.exe"},
      {"https://example.org/dl/", "CorvaneSetup.exe"},
      {"https://example.org/dl/setup 2.exe?x=1", "setup2.exex1"},
      {"https://example.org/dl/set%20up_\xc3\xa9.msi", "set20up_.msi"},
      {"https://example.org/dl/..", "CorvaneSetup.exe"},
      {"https://example.org/dl/.", "CorvaneSetup.exe"},
      {"https://example.org/dl/%3F%3F", "3F3F"},
      {"https://example.org/dl/???", "CorvaneSetup.exe"},
      {"https://example.org/dl/NUL.exe", "CorvaneSetup.exe"},
      {"https://example.org/dl/com1", "CorvaneSetup.exe"},
      {"https://example.org/dl/console.exe", "console.exe"},
      {"https://example.org/a\\..\\b.exe", "a..b.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(installer_file_name(c.url), c.name) << c.url;
}

class InstallerDownload : public ::testing::Test {
 protected:
  InstallerDownload() {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
      ::unsetenv(name);
    policy.test_authorities = server.authority_file();
    policy.connect_timeout = std::chrono::seconds(5);
    // Long enough that a busy machine never looks like a stalled server; the tests of
    // stalls shorten it.
    policy.stall_timeout = std::chrono::seconds(30);
    app.paths.config_file = downloads.path() / "corvane.toml";
  }

  Release release_at(const std::string& path, const std::string& sha) {
    return Release{"1.1", server.url(path), sha, "", ""};
  }
  void serve(const std::string& path, const std::string& body, bool declare_length = true) {
    HttpsRoute r;
    r.body = body;
    r.declare_length = declare_length;
    server.route(path, r);
  }
  // Runs the download through the slot and the release card's frame handling, as the
  // window does, until the outcome has been handled; the last progress shown.
  float run_to_outcome() {
    float shown = 0.0f;
    EXPECT_TRUE(corvane::testing::eventually(
        [&] {
          const DownloadFrame frame = poll_installer_download(app);
          if (frame.running) shown = frame.progress;
          return !frame.running;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(app.download_job, nullptr);
    return shown;
  }

  HttpsServer server;
  corvane::testing::TempDir downloads;
  HttpsPolicy policy = HttpsPolicy::for_installer();
  SettingsApp app;
};

TEST_F(InstallerDownload, AVerifiedInstallerIsSavedInAFreshPrivateFolderAndKept) {
  const std::string body = installer_bytes(300 * 1024);
  serve("/dl/CorvaneSetup-1.1.exe", body);
  // Published in upper case with white space around it.
  const std::string published = " \n" + sha256_hex(body) + "\t\n";
  std::string upper = published;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  start_installer_download(app, release_at("/dl/CorvaneSetup-1.1.exe", upper), policy, downloads.path());
  ASSERT_NE(app.download_job, nullptr);
  run_to_outcome();

  // This system cannot run a Windows installer: it is kept, and the outcome is a success
  // that says where it is.
  ASSERT_TRUE(app.status_message);
  EXPECT_TRUE(app.status_message->ok);
  ASSERT_TRUE(app.kept_installer);
  const fs::path kept = *app.kept_installer;
  EXPECT_EQ(app.status_message->text,
            "The installer was downloaded and matches its published SHA-256. It is saved as " + kept.string() + ".");
  EXPECT_EQ(kept.filename(), "CorvaneSetup-1.1.exe");
  EXPECT_EQ(kept.parent_path().parent_path(), downloads.path());
  EXPECT_TRUE(kept.parent_path().filename().string().starts_with("corvane-update-"));
  EXPECT_EQ(read_whole_file(kept).value_or(""), body);
  struct stat st {};
  ASSERT_EQ(::stat(kept.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second download never reuses or replaces the first one's file.
  start_installer_download(app, release_at("/dl/CorvaneSetup-1.1.exe", sha256_hex(body)), policy, downloads.path());
  run_to_outcome();
  ASSERT_TRUE(app.kept_installer);
  EXPECT_NE(*app.kept_installer, kept);
  EXPECT_EQ(read_whole_file(*app.kept_installer).value_or(""), body);
  EXPECT_EQ(read_whole_file(kept).value_or(""), body);
  EXPECT_EQ(entries_of(downloads.path()).size(), 2u);
}

TEST_F(InstallerDownload, ProgressOnlyWithADeclaredLength) {
  const std::string body = installer_bytes(1024 * 1024 + 7);
  serve("/with", body, true);
  serve("/without", body, false);
  std::vector<float> with_length, without_length;
  auto with = download_installer(release_at("/with", sha256_hex(body)), policy, downloads.path(),
                                 [&](float f) { with_length.push_back(f); });
  ASSERT_TRUE(with) << with.error();
  auto without = download_installer(release_at("/without", sha256_hex(body)), policy, downloads.path(),
                                    [&](float f) { without_length.push_back(f); });
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(read_whole_file(without->path()).value_or(""), body);

  EXPECT_TRUE(without_length.empty());
  ASSERT_GE(with_length.size(), 2u);
  for (std::size_t i = 1; i < with_length.size(); ++i) EXPECT_GT(with_length[i], with_length[i - 1]);
  EXPECT_FLOAT_EQ(with_length.back(), 1.0f);

  // Half of a declared body, then silence: the card shows one half while the job runs;
  // the time limit ends it and nothing is left on disk.
  HttpsRoute half;
  half.body = body;
  half.stall_after = body.size() / 2;
  server.route("/half", half);
  const auto before = entries_of(downloads.path());
  HttpsPolicy quick = policy;
  quick.stall_timeout = std::chrono::seconds(2);
  start_installer_download(app, release_at("/half", sha256_hex(body)), quick, downloads.path());
  float shown = 0.0f;
  ASSERT_TRUE(corvane::testing::eventually(
      [&] {
        const DownloadFrame frame = poll_installer_download(app);
        shown = frame.progress;
        return frame.running && frame.progress >= 0.49f;
      },
      std::chrono::seconds(20)));
  EXPECT_LE(shown, 0.51f);
  run_to_outcome();
  ASSERT_TRUE(app.status_message);
  EXPECT_TRUE(app.status_message->text.starts_with("download failed: Operation too slow")) << app.status_message->text;
  EXPECT_EQ(entries_of(downloads.path()), before);
}

TEST_F(InstallerDownload, FailuresWriteNothing) {
  const std::string body = installer_bytes(200 * 1024);
  serve("/dl/setup.exe", body);
  const std::string good = sha256_hex(body);
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/dl/setup.exe";
  HttpsRoute to_plain;
  to_plain.status = 302;
  to_plain.location = plain;
  server.route("/dl/moved.exe", to_plain);
  const std::string mismatch = "The downloaded installer does not match its published SHA-256, so it was not run.";
  const struct {
    std::string url;
    std::string sha;
    std::string error;
    bool requested = true;
  } cases[] = {
      {server.url("/dl/setup.exe"), std::string(64, '0'), mismatch},
      {server.url("/dl/setup.exe"), "", mismatch},
      {server.url("/dl/setup.exe"), good.substr(1), mismatch},
      {server.url("/dl/setup.exe"), good + "0", mismatch},
      {plain, good, "The update must be downloaded over HTTPS.", false},
      {"HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/dl/setup.exe", good,
       "The update must be downloaded over HTTPS.", false},
      {"https://", good, "download failed: URL using bad/illegal format or missing URL", false},
      {server.url("/dl/missing.exe"), good, "download failed: The requested URL returned error: 404"},
      {server.url("/dl/moved.exe"), good,
       "download failed: the server redirected to " + plain + ", which is not an https address"},
  };
  for (const auto& c : cases) {
    const auto requests_before = server.requests().size();
    start_installer_download(app, Release{"1.1", c.url, c.sha, "", ""}, policy, downloads.path());
    run_to_outcome();
    ASSERT_TRUE(app.status_message) << c.url;
    EXPECT_FALSE(app.status_message->ok);
    EXPECT_EQ(app.status_message->text, c.error) << c.url;
    EXPECT_FALSE(app.kept_installer);
    EXPECT_TRUE(entries_of(downloads.path()).empty()) << c.url;
    EXPECT_EQ(server.requests().size() > requests_before, c.requested) << c.url;
  }

  // Larger than the cap, with and without a declared length.
  serve("/dl/chunked.exe", body, false);
  HttpsPolicy small = policy;
  small.max_body = 100 * 1024;
  for (const char* path : {"/dl/setup.exe", "/dl/chunked.exe"}) {
    auto r = download_installer(release_at(path, good), small, downloads.path(), [](float) {});
    EXPECT_EQ(r ? std::string() : r.error(), "download failed: the answer is larger than 102400 bytes") << path;
  }
  EXPECT_TRUE(entries_of(downloads.path()).empty());

  // A folder that cannot be written: the system's text alone.
  auto r = download_installer(release_at("/dl/setup.exe", good), policy, downloads.path() / "missing", [](float) {});
  EXPECT_EQ(r ? std::string() : r.error(), "No such file or directory (os error 2)");
}

// The installer goes to its file as it arrives: no piece of memory near its size is
// ever asked for (the whole body in memory took about twice the installer's size).
TEST_F(InstallerDownload, MemoryStaysFlatWhateverTheInstallersSize) {
  const std::string body = installer_bytes(24 * 1024 * 1024);
  serve("/dl/big.exe", body);
  std::size_t largest = 0;
  DownloadResult saved = std::unexpected(std::string("not run"));
  {
    // The download runs on this thread; the server's own buffers are on its thread.
    corvane::testing::AllocationProbe probe(corvane::testing::AllocationProbe::Scope::ThisThread);
    saved = download_installer(release_at("/dl/big.exe", sha256_hex(body)), policy, downloads.path(), [](float) {});
    largest = probe.largest();
  }
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_LT(largest, std::size_t{1024 * 1024});
  EXPECT_EQ(fs::file_size(saved->path()), body.size());
  EXPECT_EQ(sha256_hex(read_whole_file(saved->path()).value_or("")), sha256_hex(body));
}

// The name is checked and the file made before anything is fetched.
TEST_F(InstallerDownload, AnInstallerNameTheSystemCannotTakeFailsBeforeTheDownload) {
  const std::string body = installer_bytes(64 * 1024);
  const std::string long_name = std::string(300, 'n') + ".exe";
  serve("/dl/" + long_name, body);
  start_installer_download(app, release_at("/dl/" + long_name, sha256_hex(body)), policy, downloads.path());
  run_to_outcome();
  ASSERT_TRUE(app.status_message);
  EXPECT_EQ(app.status_message->text, NAME_TOO_LONG);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(entries_of(downloads.path()).empty());

  // A folder that cannot hold it: the system's text, before the request too.
  serve("/dl/ok.exe", body);
  auto r = download_installer(release_at("/dl/ok.exe", sha256_hex(body)), policy, downloads.path() / "missing",
                              [](float) {});
  EXPECT_EQ(r ? std::string() : r.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(server.requests().empty());
}

// The example of an address with a literal space: fetched percent-encoded, saved under
// the name made from its last segment.
TEST_F(InstallerDownload, AnAddressWithASpaceIsFetchedEncoded) {
  const std::string body = installer_bytes(10 * 1024);
  serve("/dl/setup%202.exe?x=1", body);
  auto saved =
      download_installer(release_at("/dl/setup 2.exe?x=1", sha256_hex(body)), policy, downloads.path(), [](float) {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->path().filename(), "setup2.exex1");
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/dl/setup%202.exe?x=1"}));
}

// A server that sends two bytes a second: the download ends at its total time, or at
// once when the user cancels it; either way nothing stays on disk.
TEST_F(InstallerDownload, ASlowDownloadEndsAtItsTotalTimeOrWhenCancelled) {
  const std::string body = installer_bytes(100 * 1024);
  HttpsRoute slow;
  slow.body = body;
  slow.drip_every = std::chrono::milliseconds(500);
  server.route("/dl/slow.exe", slow);

  // Bytes keep coming, so the stall limit (here as long as in the program) never ends it.
  HttpsPolicy trickle = policy;
  trickle.stall_timeout = std::chrono::seconds(60);
  HttpsPolicy limited = trickle;
  limited.total_timeout = std::chrono::seconds(3);
  start_installer_download(app, release_at("/dl/slow.exe", sha256_hex(body)), limited, downloads.path());
  run_to_outcome();
  ASSERT_TRUE(app.status_message);
  EXPECT_EQ(app.status_message->text, "download failed: no complete answer within 3 seconds");
  EXPECT_TRUE(entries_of(downloads.path()).empty());

  auto slot = std::make_shared<JobSlot<DownloadResult>>();
  std::thread(update_install_worker, release_at("/dl/slow.exe", sha256_hex(body)), slot, trickle, downloads.path())
      .detach();
  app.download_job = slot;
  // Under way: asked for, and its file made.
  ASSERT_TRUE(corvane::testing::eventually(
      [&] { return server.requests().size() == 2 && !entries_of(downloads.path()).empty(); },
      std::chrono::seconds(20)));
  cancel_installer_download(app);
  EXPECT_FALSE(app.download_job);
  EXPECT_EQ(app.status_message->text, DOWNLOAD_CANCELLED);
  EXPECT_TRUE(app.status_message->ok);
  // The worker sees the flag, ends its request and removes what it wrote.
  std::optional<DownloadResult> outcome;
  ASSERT_TRUE(corvane::testing::eventually([&] { return (outcome = slot->take_result()).has_value(); },
                                           std::chrono::seconds(20)));
  EXPECT_EQ(*outcome ? std::string() : outcome->error(), DOWNLOAD_CANCELLED);
  EXPECT_TRUE(entries_of(downloads.path()).empty());
}

TEST(ReleasePage, OnlyHttpsAddressesCount) {
  EXPECT_TRUE(is_https_address("https://example.org/notes"));
  EXPECT_TRUE(is_https_address("https://"));
  EXPECT_FALSE(is_https_address("https:/"));
  EXPECT_FALSE(is_https_address("http://example.org/notes"));
  EXPECT_FALSE(is_https_address("HTTPS://example.org/notes"));
  EXPECT_FALSE(is_https_address("file:///etc/passwd"));
  EXPECT_FALSE(is_https_address(" https://example.org/"));

  SettingsApp app;
  open_release_page(app, Release{"1.1", "http://example.org/notes", "", "", ""});
  ASSERT_TRUE(app.status_message);
  EXPECT_FALSE(app.status_message->ok);
  EXPECT_EQ(app.status_message->text, "The release page was not opened because its address is not https.");
}

}  // namespace
}  // namespace corvane::settings
