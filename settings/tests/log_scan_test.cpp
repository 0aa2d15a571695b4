/*
 * Tests how the settings program reads the main program's log: its last lines, who is connected,
 * and which unknown fingerprints were refused. Sample lines come from the same formatter the main
 * program logs with, so a change in that format breaks these tests rather than the reading in
 * silence. A line counts only when time, level, target and message together have the expected
 * form. That matters because file names and claimed names, which other computers choose, end up
 * inside log messages.
 */
#include "service/log_scan.hpp"

#include <chrono>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvane/core/file_io.hpp"
#include "corvane/host/log_line.hpp"
#include "corvane/testing/temp_dir.hpp"

namespace corvane::settings {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;

// A line laid out the way corvane writes its log.
std::string line(LogLevel level, std::string_view target, std::string_view message) {
  // The time is fixed, so the same arguments give the same text on each run.
  std::string text = format_log_line(std::chrono::system_clock::time_point(std::chrono::seconds(1767600000)), level,
                                     target, message, false);
  text.pop_back();  // the line feed
  return text;
}
std::string info(std::string_view target, std::string_view message) { return line(LogLevel::Info, target, message); }

// Written when the program starts to listen, so it also marks a restart: connections seen before
// it are over.
const std::string LISTENING = info("corvane::server", "server 'desk' listening on 0.0.0.0:24850");
std::string connected(std::string_view name) {
  return info("corvane::server",
              fmt::format("client '{}' connected from 127.0.0.1:5000 (connection #1); screens: 1", name));
}
std::string disconnected(std::string_view name) {
  return info("corvane::server", fmt::format("client '{}' disconnected: connection closed", name));
}
const std::string TO_SERVER = info("corvane::client", "connected to server 'desk'");
const std::string CONNECTION_ERROR =
    line(LogLevel::Warn, "corvane::client", "connection error: io: Connection refused (os error 111); retrying in 1s");
const std::string RECONNECTING = info("corvane::client", "disconnected; reconnecting");

// The digits are inserted unchecked, so that tests can pass lengths other than 64.
std::string rejected(std::string_view digits) {
  return line(LogLevel::Warn, "corvane::server",
              fmt::format("rejected unknown client with fingerprint {}. If this is your machine, add it under "
                          "[[server.trusted_clients]]",
                          digits));
}

// Ends each line with a line feed, the last one included, as in a log file.
std::string join(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(TailLines, LastLinesOfTheFile) {
  TempDir dir;
  const fs::path log = dir.path() / "corvane.log";
  // A missing file gives a message naming the path, while an empty file gives an empty text.
  EXPECT_EQ(tail_lines(log, 300), "No log yet at " + log.string());

  // The final line feed ends a line and does not start another, so "a\n\nb\n\n" has the lines a,
  // empty, b, empty, and its last two are "b\n". A carriage return is dropped only before a line
  // feed, so "only\r" keeps it. A byte that is not valid UTF-8 becomes the replacement character.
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

// Without a closing quote the rest of the text is taken, and without an opening one the name is
// empty.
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
  // Position matters too, since the flags are expected in the order in which the names first
  // appeared.
  auto same = [](const Flags& a, const Flags& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].name != b[i].name || a[i].connected != b[i].connected) return false;
    return true;
  };
  // The last line about a computer decides its flag, but its place stays where it first appeared:
  // b disconnects, reconnects and is still before a. A listening line clears everyone seen so far.
  // On the client side, the error and reconnect lines carry no name and clear the server named
  // earlier. Quotes inside a name must not end it, so Bob's pc is read in full, and an escaped
  // quote keeps its backslash.
  const struct {
    const char* what;
    std::string log;
    Flags want;
  } cases[] = {
      {"connect alone", join({connected("laptop")}), {{"laptop", true}}},
      {"listen, connect, disconnect",
       join({LISTENING, connected("laptop"), disconnected("laptop")}),
       {{"laptop", false}}},
      {"connect then a restart",
       join({connected("laptop"), connected("tablet"), LISTENING}),
       {{"laptop", false}, {"tablet", false}}},
      {"order of first appearance",
       join({connected("b"), connected("a"), disconnected("b"), connected("b")}),
       {{"b", true}, {"a", true}}},
      {"client side", join({TO_SERVER}), {{"desk", true}}},
      {"client side error", join({TO_SERVER, CONNECTION_ERROR}), {{"desk", false}}},
      {"client side reconnect", join({TO_SERVER, RECONNECTING}), {{"desk", false}}},
      {"case matters", join({info("corvane::server", "CLIENT 'pc' CONNECTED from 1.2.3.4:5")}), {}},
      {"unrelated", join({info("corvane", "corvane 1.0.2602 starting")}), {}},
      {"a count of repeats",
       join({TO_SERVER, info("corvane::client", "disconnected; reconnecting (repeated 3 more times)")}),
       {{"desk", false}}},
      {"a server's name with a quote",
       join({info("corvane::client", "connected to server 'o\\'brien'")}),
       {{"o\\'brien", true}}},
      {"a client's name as the configuration gives it",
       join({connected("Bob's pc"), disconnected("Bob's pc")}),
       {{"Bob's pc", false}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(flags(c.log), c.want)) << c.what;
}

// Texts a peer chooses (a received file's name, the name it claims) end up inside log
// lines; only whole lines of the main program's own form count, so none of them can
// make a computer look connected or disconnected.
TEST(ConnectionFlags, LinesThatMerelyContainTheWordsDoNotCount) {
  const std::string received = "/home/u/Downloads/Corvane/";
  // Each line has the right words but fails elsewhere: the target, the level, the time, or the
  // start of the message. The last one has an x among the digits of its time.
  const struct {
    const char* what;
    std::string line;
  } forged[] = {
      {"a received file named like a connect line (as the main program now writes it)",
       info("corvane::files", "received " + received + "client \\'laptop\\' connected")},
      {"the same with its quotes as they are",
       info("corvane::files", "received " + received + "client 'laptop' connected from 10.0.0.9:5000 (connection #7)")},
      {"a received file named like a server's line",
       info("corvane::files", "received " + received + "connected to server 'laptop'")},
      {"a name a client claims",
       line(LogLevel::Warn, "corvane::server",
            "client claims name 'x client \\'laptop\\' connected from 10.0.0.9:5000' but its certificate belongs to "
            "'tablet'")},
      {"a line without the program's time and level", "client 'laptop' connected from 10.0.0.9:5000 (connection #7)"},
      {"a line of the form under another target",
       info("corvane::files", "client 'laptop' connected from 10.0.0.9:5000")},
      {"a line of the form at another level",
       line(LogLevel::Warn, "corvane::server", "client 'laptop' connected from 10.0.0.9:5000")},
      {"a time that is not one", "2026-01-05T09:12:03.48122xZ  INFO corvane::server: client 'laptop' connected from x"},
  };
  for (const auto& f : forged) {
    SCOPED_TRACE(f.what);
    // First alone, where a forged connect must not create an entry for laptop.
    EXPECT_TRUE(connection_flags(join({f.line})).empty()) << f.line;
    // Nor does a forged disconnect or restart line undo a real connection.
    const auto flags = connection_flags(join({connected("tablet"), f.line}));
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_TRUE(flags[0].connected);
  }
  // These names imitate the lines that end connections. They stand at the end of a received line,
  // so they must not switch off the server connected just before.
  for (const std::string name : {"connection error", "disconnected; reconnecting", "server 'x' listening on y"}) {
    const auto flags = connection_flags(join({TO_SERVER, info("corvane::files", "received " + received + name)}));
    ASSERT_EQ(flags.size(), 1u) << name;
    EXPECT_TRUE(flags[0].connected) << name;
  }
}

TEST(ParseLogLine, TheMainProgramsOwnForm) {
  // A temporary string would be gone after the call, leaving the parts pointing at freed memory.
  const std::string line_of_laptop = connected("laptop");  // the parts point into it
  const auto parsed = parse_log_line(line_of_laptop);
  ASSERT_TRUE(parsed.has_value());
  // The level keeps its leading space, since it is padded to five characters in the log.
  EXPECT_EQ(parsed->level, " INFO");
  EXPECT_EQ(parsed->target, "corvane::server");
  EXPECT_EQ(parsed->message, "client 'laptop' connected from 127.0.0.1:5000 (connection #1); screens: 1");
  // The count of repeats is cut from the message, in the singular here and in the plural in the
  // flags test, so later rules compare the bare text.
  const std::string repeated = info("corvane::client", "disconnected; reconnecting (repeated 1 more time)");
  const auto counted = parse_log_line(repeated);
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(counted->message, "disconnected; reconnecting");
  // In order: an empty line, a time with nothing after it, an unknown level, a target without its
  // colon, and a time with a space in place of the T.
  for (const std::string& bad : {std::string(), std::string("2026-01-05T09:12:03.481220Z"),
                                 std::string("2026-01-05T09:12:03.481220Z  NOTE corvane: x"),
                                 std::string("2026-01-05T09:12:03.481220Z  INFO corvane x"),
                                 std::string("2026-01-05 09:12:03.481220Z  INFO corvane: x")})
    EXPECT_FALSE(parse_log_line(bad).has_value()) << bad;
}

TEST(RejectedFingerprints, SixtyFourDigitsOnceUntilTrusted) {
  // b ends in a capital C and upper is all capitals, to show that both cases count as digits and
  // are reported as written.
  const std::string a(64, 'a'), b = std::string(63, 'b') + "C", upper(64, 'D');
  const std::string log =
      join({rejected(a), rejected(std::string(63, 'e')), rejected(std::string(65, 'f')), rejected(b), rejected(a),
            rejected(upper), "rejected unknown client with fingerprint" + a,
            // A received file named like the line: no Trust button for its digits.
            info("corvane::files",
                 "received /home/u/Downloads/Corvane/rejected unknown client with fingerprint " + std::string(64, 'c')),
            line(LogLevel::Warn, "corvane::files",
                 "transfer 7 rejected: rejected unknown client with fingerprint " + std::string(64, 'c'))});
  // 63 and 65 digits are refused, and the repeated a is listed once at its first position. The
  // bare text without a log prefix and the two lines under corvane::files add nothing.
  EXPECT_EQ(rejected_fingerprints(log, {}), (std::vector<std::string>{a, b, upper}));
  // Trusted entries are compared without regard to letter case, so 64 small d remove the capital
  // ones. The entry for y has a colon after two digits, which makes it a different text, so a is
  // still listed.
  EXPECT_EQ(rejected_fingerprints(log, {{"x", std::string(64, 'd')}, {"y", a.substr(0, 2) + ":" + a.substr(2)}}),
            (std::vector<std::string>{a, b}));
}

}  // namespace
}  // namespace corvane::settings
