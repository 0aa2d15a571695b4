#include "service/log_scan.hpp"

#include <chrono>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/testing/temp_dir.hpp"
#include "log_line.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;

// A line laid out the way corvane writes its log.
std::string line(LogLevel level, std::string_view target, std::string_view message) {
  std::string text = format_log_line(std::chrono::system_clock::time_point(std::chrono::seconds(1767600000)), level,
                                     target, message, false);
  text.pop_back();  // the line feed
  return text;
}
std::string info(std::string_view target, std::string_view message) { return line(LogLevel::Info, target, message); }

const std::string LISTENING = info("corvane::server", "server 'desk' listening on 0.0.0.0:24850");
std::string connected(std::string_view name) {
  return info("corvane::server", fmt::format("client '{}' connected from 127.0.0.1:5000 (connection #1); screens: 1", name));
}
std::string disconnected(std::string_view name) {
  return info("corvane::server", fmt::format("client '{}' disconnected: connection closed", name));
}
const std::string TO_SERVER = info("corvane::client", "connected to server 'desk'");
const std::string CONNECTION_ERROR =
    line(LogLevel::Warn, "corvane::client", "connection error: io: Connection refused (os error 111); retrying in 1s");
const std::string RECONNECTING = info("corvane::client", "disconnected; reconnecting");

std::string rejected(std::string_view digits) {
  return line(LogLevel::Warn, "corvane::server",
              fmt::format("rejected unknown client with fingerprint {}. If this is your machine, add it under "
                          "[[server.trusted_clients]]",
                          digits));
}

std::string join(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(TailLines, LastLinesOfTheFile) {
  TempDir dir;
  const fs::path log = dir.path() / "corvane.log";
  EXPECT_EQ(tail_lines(log, 300), "No log yet at " + log.string());

  const struct {
    std::string text;
    std::size_t n;
    std::string want;
  } cases[] = {
      {"", 3, ""},
      {"a\nb\nc\n", 2, "b\nc"},
      {"a\r\nb\r\nc", 5, "a\nb\nc"},
      {"a\n\nb\n\n", 2, "b\n"},
      {"only\r", 1, "only\r"},
      {"bad \xff byte\n", 1, "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(write_whole_file(log, c.text));
    EXPECT_EQ(tail_lines(log, c.n), c.want) << c.text;
  }
}

TEST(QuotedName, BetweenTheFirstTwoQuotes) {
  EXPECT_EQ(quoted_name(connected("laptop")), "laptop");
  EXPECT_EQ(quoted_name("client 'open to the end"), "open to the end");
  EXPECT_EQ(quoted_name("no quotes"), "");
  EXPECT_EQ(quoted_name("''"), "");
  EXPECT_EQ(quoted_name("a 'b' 'c'"), "b");
}

TEST(ConnectionFlags, RulesInOrder) {
  using Flags = std::vector<ConnectionFlag>;
  auto flags = [](const std::string& text) {
    Flags out;
    for (const ConnectionFlag& f : connection_flags(text)) out.push_back(f);
    return out;
  };
  auto same = [](const Flags& a, const Flags& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].name != b[i].name || a[i].connected != b[i].connected) return false;
    return true;
  };
  const struct {
    const char* what;
    std::string log;
    Flags want;
  } cases[] = {
      {"connect alone", join({connected("laptop")}), {{"laptop", true}}},
      {"listen, connect, disconnect", join({LISTENING, connected("laptop"), disconnected("laptop")}), {{"laptop", false}}},
      {"connect then a restart", join({connected("laptop"), connected("tablet"), LISTENING}),
       {{"laptop", false}, {"tablet", false}}},
      {"order of first appearance", join({connected("b"), connected("a"), disconnected("b"), connected("b")}),
       {{"b", true}, {"a", true}}},
      {"client side", join({TO_SERVER}), {{"desk", true}}},
      {"client side error", join({TO_SERVER, CONNECTION_ERROR}), {{"desk", false}}},
      {"client side reconnect", join({TO_SERVER, RECONNECTING}), {{"desk", false}}},
      {"both markers count as a connect", "x client 'pc' connected and ' disconnected\n", {{"pc", true}}},
      {"case matters", "CLIENT 'pc' CONNECTED\n", {}},
      {"unrelated", join({info("corvane", "corvane 1.0.2602 starting")}), {}},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(flags(c.log), c.want)) << c.what;
}

TEST(RejectedFingerprints, SixtyFourDigitsOnceUntilTrusted) {
  const std::string a(64, 'a'), b = std::string(63, 'b') + "C", upper(64, 'D');
  const std::string log = join({rejected(a), rejected(std::string(63, 'e')), rejected(std::string(65, 'f')), rejected(b),
                                rejected(a), rejected(upper), "rejected unknown client with fingerprint" + a});
  EXPECT_EQ(rejected_fingerprints(log, {}), (std::vector<std::string>{a, b, upper}));
  EXPECT_EQ(rejected_fingerprints(log, {{"x", std::string(64, 'd')}, {"y", a.substr(0, 2) + ":" + a.substr(2)}}),
            (std::vector<std::string>{a, b}));
}

}  // namespace
}  // namespace corvane::settings
