/*
 * Runs the update check against a local HTTPS server and compares the releases or the failure text
 * it returns. A check asks for releases.json and, if that cannot be fetched, for latest.json; the
 * routes set on the server decide which path is taken, and its request log shows what was asked.
 * Further tests run the check on a worker thread that hands its outcome over through a shared job
 * slot, which the app state polls or cancels. The rest covers choosing the source, the once-a-day
 * rule and reading the proxy variables.
 */
#include "updates/update_check.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/eventually.hpp"
#include "corvane/testing/https_server.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "state/update_actions.hpp"
#include "updates/app_settings_file.hpp"
#include "updates/shown_text.hpp"
#include "updates/update_source.hpp"

namespace corvane::settings {
namespace {

using corvane::testing::HttpsRoute;
using corvane::testing::HttpsServer;

// Success by default; the 302 that redirect builds on and the error cases pass their own status.
HttpsRoute answer(std::string body, int status = 200) {
  HttpsRoute r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

HttpsRoute redirect(std::string to) {
  HttpsRoute r = answer("", 302);
  r.location = std::move(to);
  return r;
}

// The feed policy with the test server's authority and short time limits.
// `stall` is long enough by default that a busy machine never looks like a stalled server.
HttpsPolicy policy_for(const HttpsServer& server, std::chrono::seconds stall = std::chrono::seconds(30)) {
  HttpsPolicy p = HttpsPolicy::for_feed();
  p.test_authorities = server.authority_file();
  p.connect_timeout = std::chrono::seconds(5);
  p.stall_timeout = stall;
  return p;
}

// A failed check gives an empty list, just like a check that found nothing. Callers therefore
// stream error_of into the assertion, or assert success separately.
std::vector<std::string> versions_of(const UpdateResult& r) {
  std::vector<std::string> out;
  if (r) {
    for (const auto& rel : *r) out.push_back(rel.version);
  }
  return out;
}

// Gives a fixed text for success, so a comparison with an expected error fails readably instead of
// reading an error that is not there.
std::string error_of(const UpdateResult& r) { return r ? std::string("(no error)") : r.error(); }

// The exact length of this text matters: with version 3.0 it is 67 characters, the column named in
// a parse error further down.
std::string release_json(const std::string& version) {
  return R"({"version":")" + version + R"(","url":"https://example.org/)" + version + R"(.exe","sha256":"00"})";
}

class UpdateCheck : public ::testing::Test {
 protected:
  // unsetenv acts on the whole process, so the variables stay unset for tests that run later too.
  // Both spellings are cleared because the proxy rule reads both.
  void SetUp() override {
    // The proxy rule reads the environment: these tests talk to 127.0.0.1 directly.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
      ::unsetenv(name);
  }
  // GoogleTest builds a new fixture for each test, so routes and the request log start empty.
  HttpsServer server;
};

TEST_F(UpdateCheck, NewerReleasesOfTheFeedNewestFirst) {
  // The running version is 1.0.2602. The equal and the older release are dropped, and so is "abc",
  // which is no version; 1.0.2602.0 counts as newer because of its extra part. The three left are
  // sorted, not kept in feed order.
  server.route("/updates/releases.json",
               answer(R"({"releases":[)" + release_json("1.0.2602") + "," + release_json("1.0.2603") + "," +
                      release_json("1.0.2601") + "," + release_json("1.1") + "," + release_json("abc") + "," +
                      release_json("1.0.2602.0") + "]}"));
  const auto r = check_for_updates(server.url("/updates/"), policy_for(server));
  EXPECT_EQ(versions_of(r), (std::vector<std::string>{"1.1", "1.0.2603", "1.0.2602.0"})) << error_of(r);
  // A usable releases.json ends the check, so latest.json is not requested.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/updates/releases.json"}));

  server.route("/old/releases.json", answer(R"({"releases":[)" + release_json("1.0.2602") + "]}"));
  // The source has no trailing slash here; the file name is still joined as /old/releases.json.
  const auto none = check_for_updates(server.url("/old"), policy_for(server));
  // Being up to date is a success with an empty list, not an error.
  ASSERT_TRUE(none) << error_of(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(UpdateCheck, FallsBackToLatestJsonAndReportsTheSecondFailure) {
  // No route is set for /a/releases.json, and that failed fetch leads to the second request.
  server.route("/a/latest.json", answer(release_json("2.0")));
  EXPECT_EQ(versions_of(check_for_updates(server.url("/a/"), policy_for(server))), (std::vector<std::string>{"2.0"}));
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/a/releases.json", "/a/latest.json"}));

  // The first file fails with 500 and the second with 404. The message names 404, so the later
  // failure is the one reported.
  server.route("/b/releases.json", answer("", 500));
  EXPECT_EQ(error_of(check_for_updates(server.url("/b"), policy_for(server))),
            "could not reach the update server: The requested URL returned error: 404");

  // The text is 17 characters long, and the missing field is noticed at its closing brace, hence
  // column 17.
  server.route("/c/latest.json", answer(R"({"version":"2.0"})"));
  EXPECT_EQ(error_of(check_for_updates(server.url("/c"), policy_for(server))),
            "latest.json is not valid: missing field `url` at line 1 column 17");

  // A source naming a .json file is fetched for both files, and read as one release the
  // second time.
  server.route("/one.json", answer(release_json("3.0")));
  // The first fetch succeeds, so the body is parsed as a release list. It has no `releases` field,
  // and that parse error is the result.
  EXPECT_EQ(error_of(check_for_updates(server.url("/one.json"), policy_for(server))),
            "releases.json is not valid: missing field `releases` at line 1 column 67");
  server.route("/gone.json", answer("", 404));
  EXPECT_EQ(error_of(check_for_updates(server.url("/gone.json"), policy_for(server))),
            "could not reach the update server: The requested URL returned error: 404");
}

// The fallback depends on the fetch failing, not on the content: a releases.json that arrives but
// cannot be parsed ends the check, even though a good latest.json is there.
TEST_F(UpdateCheck, MalformedReleasesJsonIsReportedAndLatestIsNotTried) {
  server.route("/m/releases.json", answer("{\"releases\": [\n  {\"version\": 7}\n]}"));
  server.route("/m/latest.json", answer(release_json("9.0")));
  // The 7 is the 15th character of the second line, counting the two spaces of indent.
  EXPECT_EQ(error_of(check_for_updates(server.url("/m/"), policy_for(server))),
            "releases.json is not valid: invalid type: integer `7`, expected a string at line 2 column 15");
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/m/releases.json"}));
}

TEST_F(UpdateCheck, OversizedFeedsFailWithAndWithoutADeclaredLength) {
  // The padding alone is 10 MiB, so the JSON around it pushes the body over the limit.
  const std::string big = R"({"releases":[], "pad":")" + std::string(10 * 1024 * 1024, 'x') + "\"}";
  server.route("/big/releases.json", answer(big));
  HttpsRoute chunked = answer(big);
  // Without a declared length the size can be noticed only while the body arrives. As the second
  // file's failure is the one reported, the text checked below comes from this variant.
  chunked.declare_length = false;
  server.route("/big/latest.json", chunked);
  EXPECT_EQ(error_of(check_for_updates(server.url("/big/"), policy_for(server))),
            "could not reach the update server: the answer is larger than 10 MiB");

  // Exactly at the cap is fine.
  const std::string head = R"({"releases":[], "pad":")";
  // Subtracting the head and the two closing characters makes the body exactly 10 * 1024 * 1024 =
  // 10485760 bytes.
  const std::string fits = head + std::string(10 * 1024 * 1024 - head.size() - 2, 'x') + "\"}";
  HttpsRoute fits_chunked = answer(fits);
  fits_chunked.declare_length = false;
  server.route("/fits/releases.json", fits_chunked);
  const auto r = check_for_updates(server.url("/fits/"), policy_for(server));
  EXPECT_TRUE(r) << error_of(r);
}

TEST_F(UpdateCheck, AStalledServerEndsTheCheckAtTheTimeLimit) {
  // The two files stall in different phases: the first sends no answer at all, the second begins
  // one and then stops.
  HttpsRoute silent;
  silent.stall_before_answer = true;
  server.route("/s/releases.json", silent);
  HttpsRoute half = answer(release_json("2.0"));
  half.stall_after = 10;
  server.route("/s/latest.json", half);
  // Two seconds replace the default 30 because here the limit is meant to run out, once for each
  // file.
  const auto r = check_for_updates(server.url("/s/"), policy_for(server, std::chrono::seconds(2)));
  // Only the start is compared, since libcurl goes on with the measured limits in its message.
  EXPECT_TRUE(error_of(r).starts_with("could not reach the update server: Operation too slow")) << error_of(r);
}

// Runs the check on a thread of its own, as the program does, and waits (at most 60 s)
// for its outcome; nothing when none came.
std::optional<UpdateResult> check_on_a_thread(
    const std::string& source, const HttpsPolicy& policy,
    SharedJobSlot<UpdateResult> slot = std::make_shared<JobSlot<UpdateResult>>()) {
  // The thread is detached, so nothing joins it if the wait below gives up. std::thread copies its
  // arguments, and the copied shared_ptr keeps the slot alive until the worker is done with it.
  std::thread(update_check_worker, source, slot, policy).detach();
  std::optional<UpdateResult> result;
  corvane::testing::eventually([&] { return (result = slot->take_result()).has_value(); }, std::chrono::seconds(60));
  return result;
}

// A server that sends two bytes a second never runs out the stall limit; the check
// still ends at its total time, both files together.
TEST_F(UpdateCheck, ATricklingServerEndsTheCheckAtItsTotalTime) {
  // The leading spaces are valid JSON whitespace; at two bytes a second they alone take 500
  // seconds, far beyond the limits set here.
  HttpsRoute slow = answer(std::string(1000, ' ') + R"({"releases": []})");
  slow.drip_every = std::chrono::milliseconds(500);
  server.route("/slow/releases.json", slow);
  server.route("/slow/latest.json", slow);
  HttpsPolicy policy = policy_for(server);
  policy.stall_timeout = std::chrono::seconds(60);  // as in the program: bytes keep coming
  // With the stall limit at 60 seconds, this 3 second total is the limit that ends the check.
  policy.total_timeout = std::chrono::seconds(3);
  const auto result = check_on_a_thread(server.url("/slow/"), policy);
  ASSERT_TRUE(result.has_value()) << "the check was still running";
  EXPECT_EQ(error_of(*result), "could not reach the update server: no complete answer within 3 seconds");
}

TEST_F(UpdateCheck, ARunningCheckCanBeCancelled) {
  HttpsRoute slow = answer(std::string(1000, ' ') + R"({"releases": []})");
  slow.drip_every = std::chrono::milliseconds(500);
  server.route("/slow/releases.json", slow);
  server.route("/slow/latest.json", slow);
  // The test keeps its own reference to the slot, through which it can cancel the worker and
  // collect the outcome.
  auto slot = std::make_shared<JobSlot<UpdateResult>>();
  HttpsPolicy policy = policy_for(server);
  policy.stall_timeout = std::chrono::seconds(60);  // as in the program: bytes keep coming
  std::thread(update_check_worker, server.url("/slow/"), slot, policy).detach();
  // Waiting for the first request makes sure that cancel meets a transfer under way and not a
  // check that has yet to start.
  ASSERT_TRUE(corvane::testing::eventually([&] { return !server.requests().empty(); }, std::chrono::seconds(20)));
  slot->cancel();
  std::optional<UpdateResult> result;
  ASSERT_TRUE(corvane::testing::eventually([&] { return (result = slot->take_result()).has_value(); },
                                           std::chrono::seconds(20)));
  EXPECT_EQ(error_of(*result), CHECK_CANCELLED);
  // A cancelled fetch must not be treated like a failed one, or the fallback would send another
  // request.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/slow/releases.json"})) << "latest.json is not asked";

  // The program's "Cancel": the check is over at once.
  SettingsApp app;
  // The worker's outcome has already been taken from this slot, so the result checked below is
  // written by cancel_update_check itself, without waiting for a thread.
  app.update_job = slot;
  cancel_update_check(app);
  EXPECT_FALSE(app.update_job);
  EXPECT_EQ(error_of(*app.update_result), CHECK_CANCELLED);
}

// What a hostile or broken feed sends comes back as a short failure text.
TEST_F(UpdateCheck, FailureTextsStayShortWhateverTheServerSends) {
  // Nine MiB stays under the 10 MiB cap, so the body reaches the parser, whose message quotes the
  // offending string.
  server.route("/string/releases.json", answer(R"({"releases": ")" + std::string(9 * 1024 * 1024, 'A') + R"("})"));
  server.route("/far/releases.json", redirect("http://127.0.0.1:9/" + std::string(30000, 'a')));
  server.route("/far/latest.json", redirect("http://127.0.0.1:9/" + std::string(30000, 'b')));
  const auto string_in_place = error_of(check_for_updates(server.url("/string/"), policy_for(server)));
  // The 3 extra bytes are the UTF-8 length of the ellipsis that marks the cut.
  EXPECT_LE(string_in_place.size(), SHOWN_ERROR_BYTES + 3);
  EXPECT_TRUE(string_in_place.starts_with("releases.json is not valid: invalid type: string \"AAAA"))
      << string_in_place;
  EXPECT_NE(string_in_place.find("\u2026"), std::string::npos) << string_in_place;

  // Both files redirect, and the reported one is the second, which is why the address goes on with
  // b and not a.
  const auto redirected = error_of(check_for_updates(server.url("/far/"), policy_for(server)));
  EXPECT_LE(redirected.size(), SHOWN_ERROR_BYTES + 3);
  EXPECT_TRUE(
      redirected.starts_with("could not reach the update server: the server redirected to http://127.0.0.1:9/bbb"))
      << redirected;
  // The cut falls inside the long address, so the reason at the end of the message survives.
  EXPECT_TRUE(redirected.ends_with(", which is not an https address")) << redirected;
}

// An address with a literal space (or another byte an address may not hold) is sent
// percent-encoded instead of failing as malformed.
TEST_F(UpdateCheck, AnAddressWithASpaceIsSentEncoded) {
  server.route("/my%20updates/releases.json", answer(R"({"releases":[)" + release_json("2.0") + "]}"));
  const std::string source = server.url("/my updates/");
  // The streamed part is evaluated only when the comparison fails, so the second check does not
  // normally run.
  EXPECT_EQ(versions_of(check_for_updates(source, policy_for(server))), (std::vector<std::string>{"2.0"}))
      << error_of(check_for_updates(source, policy_for(server)));
  // An escape that is already there, %20, is kept and not encoded again to %2520. The delimiters
  // ?, =, & and # stay as they are, while the two bytes of the accented letter are encoded one by
  // one.
  EXPECT_EQ(encode_address("https://h/a b/\"x\"<>\\^`{|}\x7f\xc3\xa9%20?q=1&r=a b#f"),
            "https://h/a%20b/%22x%22%3C%3E%5C%5E%60%7B%7C%7D%7F%C3%A9%20?q=1&r=a%20b#f");
}

TEST_F(UpdateCheck, OnlyHttpsIsFetchedAndRedirectsToHttpAreRefused) {
  // The address uses the test server's own port, so the empty request log shows that the scheme
  // was refused before anything was fetched. The message names latest.json because both files are
  // tried.
  const std::string http_source = "http://127.0.0.1:" + std::to_string(server.port()) + "/u/";
  EXPECT_EQ(error_of(check_for_updates(http_source, policy_for(server))),
            "could not reach the update server: " + http_source + "latest.json is not an https address");
  EXPECT_TRUE(server.requests().empty());

  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/plain.json";
  server.route("/r/releases.json", redirect(plain));
  server.route("/r/latest.json", redirect(plain));
  EXPECT_EQ(error_of(check_for_updates(server.url("/r/"), policy_for(server))),
            "could not reach the update server: the server redirected to " + plain + ", which is not an https address");
  // The log holds the two redirecting paths and not /plain.json.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/r/releases.json", "/r/latest.json"}));

  // https to https is followed.
  server.route("/moved/releases.json", redirect(server.url("/new/releases.json")));
  server.route("/new/releases.json", answer(R"({"releases":[)" + release_json("5.0") + "]}"));
  EXPECT_EQ(versions_of(check_for_updates(server.url("/moved/"), policy_for(server))),
            (std::vector<std::string>{"5.0"}));
}

TEST_F(UpdateCheck, ACertificateFromAnUnknownAuthorityIsRefused) {
  server.route("/t/releases.json", answer(R"({"releases":[]})"));
  HttpsPolicy system_trust = policy_for(server);
  // Without the test authority the server's certificate has no known issuer, so the handshake
  // fails before any HTTP request is sent and the log stays empty.
  system_trust.test_authorities.reset();
  const std::string e = error_of(check_for_updates(server.url("/t/"), system_trust));
  EXPECT_TRUE(e.starts_with("could not reach the update server: ")) << e;
  // The full wording comes from the TLS library, so only one word of it is looked for.
  EXPECT_NE(e.find("certificate"), std::string::npos) << e;
  EXPECT_TRUE(server.requests().empty());
}

TEST(UpdateSource, EffectiveSourceAndTheDailyRule) {
  // The build's source: none unless the build names one, and then an https address.
  EXPECT_TRUE(DEFAULT_UPDATES_URL.empty() ||
              (DEFAULT_UPDATES_URL.starts_with("https://") && DEFAULT_UPDATES_URL.ends_with("/updates/")));
  const std::string built_in = "https://updates.example.org/corvane/updates/";
  AppSettings s;
  // An unset updates_url means the built-in source, while an empty one, set below, switches
  // updates off even when the build has a source.
  EXPECT_EQ(effective_updates_url(s, built_in), built_in);
  EXPECT_EQ(effective_updates_url(s, ""), "");
  s.updates_url = "";
  EXPECT_EQ(effective_updates_url(s, built_in), "");
  s.updates_url = "https://mirror.example/feed.json";
  EXPECT_EQ(effective_updates_url(s, built_in), "https://mirror.example/feed.json");
  EXPECT_EQ(effective_updates_url(s, ""), "https://mirror.example/feed.json");

  // The day is fixed at 2026-03-01 for all rows. A check is due when the recorded day differs from
  // it, not just when it is earlier: 2026-03-02 is due as well, so a clock that once ran ahead
  // does not block checks. Turning automatic checks off or emptying the source makes a check not
  // due.
  const struct {
    bool automatic;
    std::optional<std::string> last_check;
    std::optional<std::string> source;
    bool due;
  } cases[] = {
      {true, std::nullopt, std::nullopt, true},   {true, "2026-03-01", std::nullopt, false},
      {true, "2026-02-28", std::nullopt, true},   {true, "2026-03-02", "https://x.example/", true},
      {false, std::nullopt, std::nullopt, false}, {true, std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    AppSettings a;
    a.check_automatically = c.automatic;
    a.last_check = c.last_check;
    a.updates_url = c.source;
    EXPECT_EQ(auto_check_due(a, "2026-03-01", effective_updates_url(a, built_in)), c.due)
        << c.last_check.value_or("-") << " " << c.source.value_or("-");
    // A build without a source of its own checks only the user's.
    EXPECT_EQ(auto_check_due(a, "2026-03-01", effective_updates_url(a, "")), c.due && c.source.has_value())
        << c.last_check.value_or("-") << " " << c.source.value_or("-");
  }
}

// Adds an app whose config file path lies in a temporary folder. The app settings are saved beside
// it as settings-app.toml, so each test sees just the state it wrote itself; state_file returns
// "(missing)" when no such file can be read.
class StartUpdateCheck : public UpdateCheck {
 protected:
  StartUpdateCheck() { app.paths.config_file = dir.path() / "corvane.toml"; }
  std::string state_file() { return read_whole_file(dir.path() / "settings-app.toml").value_or("(missing)"); }
  corvane::testing::TempDir dir;
  SettingsApp app;
};

TEST_F(StartUpdateCheck, RunsOnItsOwnThreadAndRecordsTheDay) {
  server.route("/feed/releases.json",
               answer(R"({"releases":[)" + release_json("1.2") + "," + release_json("1.3") + "]}"));
  app.app_settings.updates_url = server.url("/feed/");
  // An older outcome is planted to show that starting a check clears it.
  app.update_result = std::unexpected(std::string("an older result"));
  start_update_check(app, policy_for(server));
  ASSERT_NE(app.update_job, nullptr);
  EXPECT_FALSE(app.update_result);
  // The day is recorded when the check starts, before any outcome is known, so a failing check
  // also counts as that day's check.
  EXPECT_EQ(app.app_settings.last_check, utc_today());
  EXPECT_EQ(state_file(), "updates_url = \"" + server.url("/feed/") +
                              "\"\ncheck_automatically = true\nlast_check = \"" + utc_today() + "\"\n");

  std::optional<UpdateResult> result;
  // The test polls the slot itself; reading *result below is valid only after this assertion has
  // passed.
  ASSERT_TRUE(corvane::testing::eventually([&] { return (result = app.update_job->take_result()).has_value(); },
                                           std::chrono::seconds(20)));
  EXPECT_EQ(versions_of(*result), (std::vector<std::string>{"1.3", "1.2"})) << error_of(*result);
}

TEST_F(StartUpdateCheck, WithoutASourceNothingStartsAndNothingIsSaved) {
  app.app_settings.updates_url = "";
  app.app_settings.last_check = "2026-01-01";
  // A start without a source leaves an error text as the result instead of a job. The last_check
  // day must stay unchanged, or a source set later the same day would not be checked
  // automatically.
  start_update_check(app, policy_for(server));
  EXPECT_EQ(app.update_job, nullptr);
  EXPECT_EQ(error_of(*app.update_result), "No update source is set.");
  EXPECT_EQ(app.app_settings.last_check, "2026-01-01");
  EXPECT_EQ(state_file(), "(missing)");
  EXPECT_FALSE(start_daily_update_check(app));
}

TEST_F(StartUpdateCheck, NoSecondAutomaticCheckOnTheSameUtcDay) {
  // The built-in source is never reached here: the day's check already happened.
  app.builtin_updates_url = "https://updates.example.org/corvane/updates/";
  app.app_settings.last_check = utc_today();
  EXPECT_FALSE(start_daily_update_check(app));
  EXPECT_EQ(app.update_job, nullptr);
  EXPECT_EQ(state_file(), "(missing)");

  // The day before: the check starts (against the test server) and records today.
  server.route("/d/releases.json", answer(R"({"releases":[]})"));
  app.app_settings.updates_url = server.url("/d/");
  app.app_settings.last_check = "1999-12-31";
  // No policy is passed here, so the test server's authority is not handed over. The test
  // therefore waits for an outcome but does not look at what it is.
  EXPECT_TRUE(start_daily_update_check(app));
  ASSERT_NE(app.update_job, nullptr);
  // Reads the file back, which shows that the new day was saved and not merely changed in memory.
  EXPECT_EQ(load_app_settings(app.paths.config_file).last_check, utc_today());
  std::optional<UpdateResult> result;
  ASSERT_TRUE(corvane::testing::eventually([&] { return (result = app.update_job->take_result()).has_value(); },
                                           std::chrono::seconds(20)));
  // The finished check has recorded today, so a second automatic start on the same day is refused.
  EXPECT_FALSE(start_daily_update_check(app));
}

TEST(ProxyRule, FirstSetVariableOfTheListNamesTheProxy) {
  using Env = std::map<std::string, std::string>;
  // The rows fix the precedence: either spelling of all_proxy wins over the https one, and that
  // wins over http; ALL_PROXY wins over all_proxy, and NO_PROXY over no_proxy. A proxy variable
  // set to an empty string is skipped, so the search goes on to HTTP_PROXY.
  const struct {
    Env env;
    std::optional<std::string> proxy;
    std::optional<std::string> no_proxy;
  } cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{{"http_proxy", "http://h:1"}}, "http://h:1", std::nullopt},
      {{{"http_proxy", "http://h:1"}, {"HTTPS_PROXY", "http://s:2"}}, "http://s:2", std::nullopt},
      {{{"https_proxy", "http://s:2"}, {"all_proxy", "socks5://a:3"}}, "socks5://a:3", std::nullopt},
      {{{"ALL_PROXY", "http://A:4"}, {"all_proxy", "http://a:3"}}, "http://A:4", std::nullopt},
      {{{"ALL_PROXY", ""}, {"HTTP_PROXY", "http://H:5"}}, "http://H:5", std::nullopt},
      {{{"NO_PROXY", "localhost"}, {"no_proxy", "x"}}, std::nullopt, "localhost"},
      {{{"no_proxy", "127.0.0.1,.lan"}}, std::nullopt, "127.0.0.1,.lan"},
  };
  for (const auto& c : cases) {
    // The environment is passed in as a function, so these cases need no real variables and do not
    // depend on the ones the fixture above removes.
    const ProxyChoice got = proxy_from_environment([&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(got.proxy, c.proxy);
    EXPECT_EQ(got.no_proxy, c.no_proxy);
  }
}

}  // namespace
}  // namespace corvane::settings
