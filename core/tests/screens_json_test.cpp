/*
 * Checks the exact text that write_screens_json() produces: indentation, machine order, string
 * escapes and extreme numbers. Expected strings fix the layout, while read_back() parses the text
 * with nlohmann/json, so a mistake shared by the project's own writer and reader would still show.
 * The text has no final line feed and no carriage return.
 */
#include "corvane/core/screens_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Reads the text back with an independent JSON reader.
ScreensState read_back(const std::string& text) {
  // parse() and at() throw on broken text or a missing key, which fails the test.
  const auto doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc.size(), 1u);
  ScreensState state;
  for (const auto& [name, m] : doc.at("machines").items()) {
    MachineScreens ms;
    ms.connected = m.at("connected").get<bool>();
    for (const auto& mon : m.at("monitors")) {
      const auto& b = mon.at("bounds");
      ms.monitors.push_back(Monitor{mon.at("name").get<std::string>(),
                                    Rect{b.at("x").get<std::int32_t>(), b.at("y").get<std::int32_t>(),
                                         b.at("w").get<std::int32_t>(), b.at("h").get<std::int32_t>()},
                                    mon.at("primary").get<bool>()});
    }
    state.machines.emplace(name, std::move(ms));
  }
  return state;
}

TEST(ScreensJson, EmptyState) { EXPECT_EQ(write_screens_json({}), "{\n  \"machines\": {}\n}"); }

TEST(ScreensJson, ExactLayout) {
  ScreensState s;
  s.machines["laptop"] = {true,
                          {Monitor{"\\\\.\\DISPLAY1", Rect{0, 0, 1920, 1080}, true},
                           Monitor{"\\\\.\\DISPLAY2", Rect{-1920, -200, 1920, 1200}, false}}};
  s.machines["desk"] = {false, {}};
  // "desk" comes first although it was added last. Each backslash is doubled twice, once for JSON
  // and once for this C++ literal, so two in the name become eight here.
  const std::string expected =
      "{\n"
      "  \"machines\": {\n"
      "    \"desk\": {\n"
      "      \"connected\": false,\n"
      "      \"monitors\": []\n"
      "    },\n"
      "    \"laptop\": {\n"
      "      \"connected\": true,\n"
      "      \"monitors\": [\n"
      "        {\n"
      "          \"name\": \"\\\\\\\\.\\\\DISPLAY1\",\n"
      "          \"bounds\": {\n"
      "            \"x\": 0,\n"
      "            \"y\": 0,\n"
      "            \"w\": 1920,\n"
      "            \"h\": 1080\n"
      "          },\n"
      "          \"primary\": true\n"
      "        },\n"
      "        {\n"
      "          \"name\": \"\\\\\\\\.\\\\DISPLAY2\",\n"
      "          \"bounds\": {\n"
      "            \"x\": -1920,\n"
      "            \"y\": -200,\n"
      "            \"w\": 1920,\n"
      "            \"h\": 1200\n"
      "          },\n"
      "          \"primary\": false\n"
      "        }\n"
      "      ]\n"
      "    }\n"
      "  }\n"
      "}";
  const std::string text = write_screens_json(s);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(read_back(text), s);
}

TEST(ScreensJson, MachinesInByteOrder) {
  ScreensState s;
  for (const char* name : {"b", "\xc3\xa9", "a", "A", "ab"}) s.machines[name] = {};
  // ordered_json keeps the keys as they stand in the text; the plain json type would sort them
  // itself and hide the writer's order. Bytes compare as unsigned: "A" is 0x41, "a" is 0x61, and
  // the name starting with 0xC3 comes last.
  const auto doc = nlohmann::ordered_json::parse(write_screens_json(s));
  std::vector<std::string> order;
  for (const auto& [name, _] : doc.at("machines").items()) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "a", "ab", "b", "\xc3\xa9"}));
}

TEST(ScreensJson, StringEscapes) {
  struct Case {
    std::string name;
    std::string written;
  };
  // The length 3 keeps the zero byte in the string. 0x7F stays raw, while 0xFF and the cut-off
  // 0xC3 each become one replacement character.
  const std::vector<Case> cases = {
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"del\x7f", "\"del\x7f\""},
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x96\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x96\xa5\""},
      {"bad\xff\xc3", "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},  // not UTF-8: replacement characters
  };
  for (const auto& c : cases) {
    ScreensState s;
    s.machines["m"] = {true, {Monitor{c.name, Rect{0, 0, 1, 1}, false}}};
    const std::string text = write_screens_json(s);
    // The key before and the comma after pin the whole value, not just a part of it.
    EXPECT_NE(text.find("\"name\": " + c.written + ",\n"), std::string::npos) << text;
    const auto back = read_back(text);
    // Replaced bytes are lost, so that case cannot read back equal; parsing it still shows that
    // the text is valid JSON.
    if (c.name.find('\xff') == std::string::npos) {
      EXPECT_EQ(back.machines.at("m").monitors.at(0).name, c.name);
    }
  }
}

TEST(ScreensJson, ExtremesReadBack) {
  ScreensState s;
  s.machines["say \"\\\""] = {true, {Monitor{"x", Rect{-2147483647 - 1, 2147483647, 1, 2147483647}, true}}};
  // Two equal monitors with empty names both stay in the list.
  s.machines["z"] = {false, {Monitor{"", Rect{}, false}, Monitor{"", Rect{}, false}}};
  const std::string text = write_screens_json(s);
  EXPECT_EQ(read_back(text), s);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace corvane
