// Each file format's writer and reader together: what one writes, the other reads back
// as the same value.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/core/config.hpp"
#include "corvane/core/config_defaults.hpp"
#include "corvane/core/config_writer.hpp"
#include "corvane/core/screens_json.hpp"

namespace corvane {
namespace {

const std::string FP(64, 'c');

// Between them these configs cover a server, a client and a client with its optional fingerprint
// absent. The texts carry quotes, backslashes, line feeds, tabs and UTF-8, and the numbers stand
// at the limits of their types.
std::vector<Config> configs() {
  std::vector<Config> out;
  out.push_back(default_config_for("desk"));

  // With both kinds of quote and a backslash in it, this name fits neither of TOML's single-line
  // string styles without escapes.
  Config server = default_config_for("o'brien \"desk\" \\ \xC3\xA9");
  server.server->listen = "[::]:24851";
  server.server->lock_key = std::numeric_limits<std::uint16_t>::max();
  server.server->screens = {{"o'brien \"desk\" \\ \xC3\xA9", 0, 0},
                            {"laptop", std::numeric_limits<std::int32_t>::min(), -1},
                            {"line\nfeed", std::numeric_limits<std::int32_t>::max(), 7}};
  server.server->links = {{"laptop", Edge::Top, "line\nfeed"}, {"a", Edge::Bottom, "b"}};
  // Three single quotes would end a TOML multi-line literal string early. The empty name and the
  // empty fingerprint must come back as empty texts, not as missing entries.
  server.server->trusted_clients = {{"laptop", FP}, {"", "'''"}, {"tab\there", ""}};
  // TOML integers are signed 64-bit numbers, so the largest value tried is the signed maximum,
  // although it is handed over as unsigned.
  server.clipboard = {false, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
  server.files = {false, "C:\\Users\\me\\Downloads"};
  server.log.level = "debug";
  out.push_back(server);

  Config client = default_config_for("laptop");
  // default_config_for fills in a server part, as its use above relies on, so a pure client has to
  // drop it.
  client.server.reset();
  client.client = ClientConfig{"desk.local:24850", FP};
  client.log.level = "Info";  // only exactly "info" is left out
  out.push_back(client);

  Config bare_client = client;
  bare_client.client->server_fingerprint.reset();
  bare_client.files.download_dir = "";
  out.push_back(bare_client);
  return out;
}

TEST(ConfigRoundTrip, WhatIsWrittenReadsBackAsTheSameConfig) {
  for (const Config& c : configs()) {
    auto text = write_config_toml(c);
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_TRUE(can_write_config(c)) << c.name;
    auto read = parse_config(*text);
    ASSERT_TRUE(read.has_value()) << *text << read.error().display();
    EXPECT_EQ(*read, c) << *text;
    // Equal values alone would not show that the output is stable; writing the parsed value again
    // must give the identical text.
    EXPECT_EQ(write_config_toml(*read), text) << "the same Config, the same bytes";
  }
}

// can_write_config answers what write_config_toml would, for every text it writes.
TEST(ConfigRoundTrip, CanWriteAgreesWithTheWriter) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so a text holding it cannot be written as TOML.
  const std::string bad = "a\xFF";
  // Each spoil function puts the text into one field, so that a wrong answer points at that field.
  // The lambdas capture nothing, which lets them convert to plain function pointers.
  const struct {
    const char* what;
    void (*spoil)(Config&, const std::string&);
  } cases[] = {
      {"name", [](Config& c, const std::string& b) { c.name = b; }},
      {"listen", [](Config& c, const std::string& b) { c.server->listen = b; }},
      {"link from",
       [](Config& c, const std::string& b) {
         c.server->links = {{b, Edge::Left, "x"}};
       }},
      {"link to",
       [](Config& c, const std::string& b) {
         c.server->links = {{"x", Edge::Left, b}};
       }},
      {"screen",
       [](Config& c, const std::string& b) {
         // This one appends where the other cases assign, so on the second call the valid screen
         // of the first is still there, followed by the bad one.
         c.server->screens.push_back({b, 1, 0});
       }},
      {"trusted name",
       [](Config& c, const std::string& b) {
         c.server->trusted_clients = {{b, "f"}};
       }},
      {"trusted fingerprint",
       [](Config& c, const std::string& b) {
         c.server->trusted_clients = {{"n", b}};
       }},
      {"client server",
       [](Config& c, const std::string& b) {
         // The default server part stays in place, so the writer also has to accept a config with
         // both a server and a client.
         c.client = ClientConfig{b, std::nullopt};
       }},
      {"client fingerprint",
       [](Config& c, const std::string& b) {
         c.client = ClientConfig{"s", b};
       }},
      {"download folder", [](Config& c, const std::string& b) { c.files.download_dir = b; }},
      {"log level", [](Config& c, const std::string& b) { c.log.level = b; }},
  };
  for (const auto& c : cases) {
    Config config = default_config_for("desk");
    // The valid text goes first to show that the field can be written at all; the refusal after it
    // then comes from the bytes. Even as a log level this text is accepted, so the writer does not
    // check what it means.
    c.spoil(config, "valid \xC3\xA9");
    EXPECT_TRUE(can_write_config(config)) << c.what;
    EXPECT_TRUE(write_config_toml(config).has_value()) << c.what;
    c.spoil(config, bad);
    EXPECT_FALSE(can_write_config(config)) << c.what;
    EXPECT_FALSE(write_config_toml(config).has_value()) << c.what;
  }
}

TEST(ScreensRoundTrip, WhatIsWrittenReadsBackAsTheSameState) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  ScreensState full;
  // The second rectangle has width 0 and height -1, which Layout would drop. The file format does
  // not judge geometry and must carry it unchanged.
  full.machines["desk"] = {true,
                           {Monitor{"\\\\.\\DISPLAY1", Rect{0, 0, 1920, 1080}, true},
                            Monitor{"quote \" tab \t \xE2\x82\xAC", Rect{lo, hi, 0, -1}, false}}};
  full.machines["laptop \"x\""] = {false, {}};
  // An empty machine name is a key like others, and an empty monitor name is kept too.
  full.machines[""] = {true, {Monitor{"", Rect{}, false}}};
  for (const ScreensState& s : {ScreensState{}, full}) {
    const std::string text = write_screens_json(s);
    auto read = parse_screens_state(text);
    ASSERT_TRUE(read.has_value()) << text << read.error();
    EXPECT_EQ(*read, s) << text;
    EXPECT_EQ(write_screens_json(*read), text);
  }
}

}  // namespace
}  // namespace corvane
