/*
 * Compares the text that write_config_toml produces with complete expected documents, byte for
 * byte in most tests, and with chosen fragments where just the order or quoting matters. Expected
 * documents start with a local copy of the fixed header, and written() turns a Config into text
 * and records a failure if writing fails. The last test closes the loop by passing written text to
 * parse_config and requiring an equal Config, so writer and reader have to agree on defaults,
 * omitted keys and quoting.
 */
#include "corvane/core/config_writer.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "corvane/core/config.hpp"
#include "corvane/core/config_defaults.hpp"

namespace corvane::settings {
namespace {

// Spelled out again instead of taken from CONFIG_HEADER, so that an accidental change to the
// constant is noticed. It ends with an empty line, which separates it from the first key.
const std::string HEADER =
    "# Corvane configuration. Written by Corvane Settings; hand edits are kept\n"
    "# unless the settings app saves over them.\n\n";

// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns a string. The streamed error() is evaluated only when the expectation fails, so it is
// not called on a result that holds text. After a failure the empty string makes the caller's
// comparison fail as well.
std::string written(const Config& config) {
  auto text = write_config_toml(config);
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("");
}

// Leaves server unset, so the written document has no [server] table. A fingerprint of nullopt
// drops its key, whereas empty text would be a value.
Config client_config(std::string name, std::string server, std::optional<std::string> fingerprint) {
  Config c;
  c.name = std::move(name);
  c.client = ClientConfig{std::move(server), std::move(fingerprint)};
  return c;
}

TEST(ConfigWriter, HeaderIsFixed) {
  // 74 bytes for the first line and 44 for the second, each with its line feed, the second also
  // with the empty line after it.
  EXPECT_EQ(CONFIG_HEADER.size(), 118u);
  EXPECT_EQ(CONFIG_HEADER, HEADER);
}

// Empty links and trusted_clients are written as [] so the user can see the keys, while an unset
// download_dir and the default log level leave no trace.
TEST(ConfigWriter, DefaultsForAMachine) {
  EXPECT_EQ(written(default_config_for("desk")), HEADER +
                                                     "name = \"desk\"\n"
                                                     "\n"
                                                     "[server]\n"
                                                     "listen = \"0.0.0.0:24850\"\n"
                                                     "lock_key = 71\n"
                                                     "links = []\n"
                                                     "trusted_clients = []\n"
                                                     "\n"
                                                     "[[server.screens]]\n"
                                                     "name = \"desk\"\n"
                                                     "x = 0\n"
                                                     "y = 0\n"
                                                     "\n"
                                                     "[clipboard]\n"
                                                     "enabled = true\n"
                                                     "max_bytes = 16777216\n"
                                                     "\n"
                                                     "[files]\n"
                                                     "enabled = true\n");
  // The bare server default has no screens, so the "desk" screen at 0, 0 in the text above is
  // added by default_config_for.
  const ServerConfig server = server_config_default();
  EXPECT_EQ(server.listen, "0.0.0.0:24850");
  EXPECT_EQ(server.lock_key, 71);
  EXPECT_TRUE(server.links.empty() && server.screens.empty() && server.trusted_clients.empty());
}

// Fixes the order of the tables: server with its links and trusted clients, then client,
// clipboard, files and log. Elements of a list keep their order, each under its own header.
TEST(ConfigWriter, EveryTableInItsPlace) {
  Config c;
  c.name = "desk";
  // screens is empty here and, unlike an empty links list, produces no line at all. The empty
  // fingerprint of "tablet" is still written, as the key is required when reading.
  c.server =
      ServerConfig{"0.0.0.0:1",
                   73,
                   {{"desk", Edge::Right, "laptop"}, {"desk", Edge::Bottom, "tablet"}, {"laptop", Edge::Left, "x"}},
                   {},
                   {{"laptop", "ab"}, {"tablet", ""}}};
  c.client = ClientConfig{"10.0.0.1", "cd"};
  c.clipboard = {false, 0};
  // The backslash makes the writer choose a single-quoted TOML string, in which it needs no
  // doubling.
  c.files = {false, R"(D:\Inbox)"};
  c.log.level = "debug";
  EXPECT_EQ(written(c), HEADER +
                            "name = \"desk\"\n"
                            "\n"
                            "[server]\n"
                            "listen = \"0.0.0.0:1\"\n"
                            "lock_key = 73\n"
                            "\n"
                            "[[server.links]]\n"
                            "from = \"desk\"\n"
                            "edge = \"right\"\n"
                            "to = \"laptop\"\n"
                            "\n"
                            "[[server.links]]\n"
                            "from = \"desk\"\n"
                            "edge = \"bottom\"\n"
                            "to = \"tablet\"\n"
                            "\n"
                            "[[server.links]]\n"
                            "from = \"laptop\"\n"
                            "edge = \"left\"\n"
                            "to = \"x\"\n"
                            "\n"
                            "[[server.trusted_clients]]\n"
                            "name = \"laptop\"\n"
                            "fingerprint = \"ab\"\n"
                            "\n"
                            "[[server.trusted_clients]]\n"
                            "name = \"tablet\"\n"
                            "fingerprint = \"\"\n"
                            "\n"
                            "[client]\n"
                            "server = \"10.0.0.1\"\n"
                            "server_fingerprint = \"cd\"\n"
                            "\n"
                            "[clipboard]\n"
                            "enabled = false\n"
                            "max_bytes = 0\n"
                            "\n"
                            "[files]\n"
                            "enabled = false\n"
                            "download_dir = 'D:\\Inbox'\n"
                            "\n"
                            "[log]\n"
                            "level = \"debug\"\n");
}

TEST(ConfigWriter, ClientWithoutFingerprintAndEmptyListsBeforeElements) {
  EXPECT_EQ(written(client_config("laptop", "desk.local", std::nullopt)),
            HEADER +
                "name = \"laptop\"\n\n[client]\nserver = \"desk.local\"\n\n[clipboard]\nenabled = true\n"
                "max_bytes = 16777216\n\n[files]\nenabled = true\n");

  // links is empty while the other two lists are not. Its links = [] line must come before the
  // first [[server...]] header, because in TOML a key after such a header belongs to that element.
  Config c = default_config_for("desk");
  // -2147483647 - 1 gives the smallest 32-bit value without the literal 2147483648, which does not
  // fit an int.
  c.server->screens = {{"desk", -2, 0}, {"pc", 3, -2147483647 - 1}};
  c.server->trusted_clients = {{"pc", "ff"}};
  c.server->lock_key = 65535;
  // The largest unsigned 64-bit value must appear with all its digits; printed through a signed
  // type it would come out as -1.
  c.clipboard.max_bytes = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(written(c), HEADER +
                            "name = \"desk\"\n\n"
                            "[server]\nlisten = \"0.0.0.0:24850\"\nlock_key = 65535\nlinks = []\n\n"
                            "[[server.screens]]\nname = \"desk\"\nx = -2\ny = 0\n\n"
                            "[[server.screens]]\nname = \"pc\"\nx = 3\ny = -2147483648\n\n"
                            "[[server.trusted_clients]]\nname = \"pc\"\nfingerprint = \"ff\"\n\n"
                            "[clipboard]\nenabled = true\nmax_bytes = 18446744073709551615\n\n"
                            "[files]\nenabled = true\n");
}

// The comparison with "info" is exact, so a different case, a leading space or empty text counts
// as a level of its own and is written unchanged. Each tail is what follows the [files] table,
// with the empty line before [log].
TEST(ConfigWriter, LogTableOnlyForALevelOtherThanExactlyInfo) {
  const struct {
    const char* level;
    const char* tail;
  } cases[] = {
      {"info", ""},
      {"Info", "\n[log]\nlevel = \"Info\"\n"},
      {"debug", "\n[log]\nlevel = \"debug\"\n"},
      {"", "\n[log]\nlevel = \"\"\n"},
      {" info", "\n[log]\nlevel = \" info\"\n"},
  };
  for (const auto& c : cases) {
    Config config = client_config("a", "b", std::nullopt);
    config.log.level = c.level;
    EXPECT_EQ(written(config), HEADER +
                                   "name = \"a\"\n\n[client]\nserver = \"b\"\n\n[clipboard]\nenabled = true\n"
                                   "max_bytes = 16777216\n\n[files]\nenabled = true\n" +
                                   c.tail)
        << c.level;
  }
  EXPECT_TRUE(is_default_log_level("info"));
  EXPECT_FALSE(is_default_log_level("INFO"));
  EXPECT_FALSE(is_default_log_level("info "));
}

// With links and trusted clients present and no screens, lock_key is followed directly by the
// first link, and the last link by the first trusted client, one empty line between them.
TEST(ConfigWriter, LinksGridAndTrustedWithoutScreensKey) {
  Config c;
  c.name = "s";
  c.server = ServerConfig{};
  c.server->links = {{"s", Edge::Right, "a"}, {"s", Edge::Top, "b"}, {"a", Edge::Bottom, "c"}};
  c.server->trusted_clients = {{"a", "1"}, {"b", "2"}};
  const std::string text = written(c);
  EXPECT_NE(text.find("[server]\nlisten = \"0.0.0.0:24850\"\nlock_key = 71\n\n[[server.links]]"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("screens"), std::string::npos) << text;
  EXPECT_NE(text.find("to = \"c\"\n\n[[server.trusted_clients]]\nname = \"a\""), std::string::npos) << text;
}

// Each text calls for a different kind of TOML string. The name has both quote characters and gets
// triple double quotes, the tab needs an escape and so a basic string, and the lone backslash fits
// a single-quoted one.
TEST(ConfigWriter, QuotingOfAwkwardTexts) {
  Config c = client_config("it's \"mine\"", "tab\there", R"(C:\fp)");
  const std::string text = written(c);
  // Four quotes follow mine: one belongs to the name and three close the string.
  EXPECT_NE(text.find("name = \"\"\"it's \"mine\"\"\"\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("server = \"tab\\there\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("server_fingerprint = 'C:\\fp'\n"), std::string::npos) << text;
}

// One bad text yields an error instead of a partial document. The download path has a message of
// its own; other texts share the general one.
TEST(ConfigWriter, TextThatIsNotUtf8FailsTheWholeWrite) {
  Config c = default_config_for("desk");
  c.files.download_dir = "/home/\xff";
  EXPECT_EQ(write_config_toml(c).error(), "path contains invalid UTF-8 characters");
  c = default_config_for("desk");
  // 0xC3 opens a two-byte UTF-8 sequence, and the text ends before the second byte.
  c.server->trusted_clients = {{"pc\xc3", "aa"}};
  EXPECT_EQ(write_config_toml(c).error(), "an error occurred when writing a value");
}

// The main program's reader reads every written document back to the same Config.
TEST(ConfigWriter, ReadsBackToTheSameConfig) {
  std::vector<Config> configs;
  configs.push_back(default_config_for("desk"));
  configs.push_back(client_config("laptop", "192.168.1.10:24850", std::nullopt));
  // The name holds a two-byte and a three-byte UTF-8 character, so non-ASCII text has to survive
  // both directions.
  configs.push_back(client_config("l\xC3\xA4ptop \xE6\xA1\x8C", "[::1]:24850", std::string(64, 'a')));
  {
    Config c = default_config_for("o'brien \"quoted\"");
    c.server->listen = "line\nbreak";
    c.server->lock_key = 0;
    // Each text defeats a simple way of quoting: ''' would end a triple single-quoted string, a
    // backslash followed by a quote needs both escaped in a basic string, and the control
    // character 0x01 has to be escaped. The g ends the \x01 escape, since it is no hex digit.
    c.server->links = {{"a'''b", Edge::Top, "c\\\"d"}, {"e", Edge::Left, "f\x01g"}};
    c.server->screens.push_back({"tab\tname", -3, 2147483647});
    c.server->trusted_clients = {{"\"\"\"", "x"}, {"", ""}};
    c.client = ClientConfig{"both", std::nullopt};
    // The largest signed 64-bit value, 2^63 - 1, the top of the range that TOML expects for
    // integers.
    c.clipboard = {false, 9223372036854775807ull};
    // The apostrophe rules out the plain single-quoted form that backslashes alone would get.
    c.files = {false, R"(\\server\share\it's here)"};
    c.log.level = "trace";
    configs.push_back(c);
  }
  {
    Config c = default_config_for("x");
    // A final backslash, if left unescaped in a double-quoted string, would escape the closing
    // quote.
    c.files.download_dir = "/home/user/Downloads/\"new\" folder\\";
    // An empty level has to be written, since leaving out [log] would read back as "info".
    c.log.level = "";
    configs.push_back(c);
  }
  for (const Config& config : configs) {
    const std::string text = written(config);
    auto read = parse_config(text);
    // ASSERT, because the next line reads the parsed value; the document is printed ahead of the
    // error to make a quoting mistake visible.
    ASSERT_TRUE(read.has_value()) << text << read.error().display();
    EXPECT_EQ(*read, config) << text;
    EXPECT_EQ(written(config), text) << "the same Config gives the same bytes";
  }
}

}  // namespace
}  // namespace corvane::settings
