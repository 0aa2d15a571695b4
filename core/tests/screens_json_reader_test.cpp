/*
 * Checks how parse_screens_state() turns JSON text into a ScreensState and how
 * merge_machine_screens() updates one. The reader is fed the output of write_screens_json(), then
 * tables of accepted and rejected texts, then deep nesting and stray bytes; a failure comes back
 * as an error string, whose exact wording many cases fix. Records may be written as objects or as
 * arrays of their fields in order. Merging works on the state alone, one machine at a time.
 */
#include "corvane/core/screens_json.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane::settings {
namespace {

Monitor monitor(std::string name, Rect r, bool primary) { return Monitor{std::move(name), r, primary}; }

TEST(ScreensReader, ReadsWhatTheMainProgramWrites) {
  ScreensState state;
  state.machines["desk"] = {true,
                            {monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true),
                             monitor("\\\\.\\DISPLAY2", {-1280, -200, 1280, 1024}, false)}};
  state.machines["laptop \xE2\x80\x94 \"x\""] = {false, {}};
  // 2147483648 does not fit in a 32-bit int, so the lowest value is written as a subtraction. The
  // negative height shows that a rectangle need not make sense to be read back.
  state.machines["Zeta"] = {true, {monitor("eDP-1", {-2147483647 - 1, 2147483647, 0, -5}, false)}};
  auto read = parse_screens_state(write_screens_json(state));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, state);
}

TEST(ScreensReader, AcceptedShapes) {
  const Rect r{1, 2, 3, 4};
  // Unknown keys are skipped with all they hold, so the 1.5 under "dpi" passes though it is
  // refused as a coordinate. In array form a machine is [connected, monitors], a monitor [name,
  // bounds, primary] and a rectangle [x, y, w, h]. A repeated machine name replaces the earlier
  // entry, whereas a repeated known field is an error.
  const struct {
    const char* what;
    std::string text;
    ScreensState want;
  } cases[] = {
      {"empty map", R"({"machines": {}})", {}},
      {"white space around", " \t\r\n{\"machines\":{}} \n\t\r", {}},
      {"unknown keys at every level",
       R"({"version": 3, "machines": {"a": {"extra": {"deep": [1, {"x": null}]}, "connected": true,
          "monitors": [{"name": "m", "serial": "s", "bounds": {"x": 1, "y": 2, "w": 3, "h": 4, "dpi": 1.5},
          "primary": false}]}}, "more": [[[]]]})",
       {{{"a", {true, {monitor("m", r, false)}}}}}},
      {"records as arrays",
       R"([{"a": [false, [["m", [1, 2, 3, 4], true]]]}])",
       {{{"a", {false, {monitor("m", r, true)}}}}}},
      {"same machine twice: the later wins",
       R"({"machines": {"a": {"connected": true, "monitors": []}, "a": {"connected": false, "monitors": []}}})",
       {{{"a", {false, {}}}}}},
      {"negative zero and limits",
       R"({"machines": {"a": [true, [["m", [-0, -2147483648, 2147483647, 0], false]]]}})",
       {{{"a", {true, {monitor("m", {0, -2147483647 - 1, 2147483647, 0}, false)}}}}}},
      {"unknown duplicate keys are skipped", R"({"x": 1, "x": 2, "machines": {}})", {}},
  };
  for (const auto& c : cases) {
    auto read = parse_screens_state(c.text);
    ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error();
    EXPECT_EQ(*read, c.want) << c.what;
  }
}

TEST(ScreensReader, RejectedFiles) {
  const std::string machine_ok = R"("connected": true, "monitors": [])";
  // A missing field is named in record order: with just h and w given, x is the one reported.
  // Range and type are told apart: 3000000000 is above 2147483647 and so an invalid value, while
  // 1.5 is an invalid type. An array of the wrong length is reported with its real length, 3 or 5
  // for the 4 fields of a rectangle.
  const struct {
    const char* what;
    std::string text;
    const char* message;  // the whole message, or empty to check only that it fails
  } cases[] = {
      {"empty", "", ""},
      {"white space only", "  \n", ""},
      {"cut short", R"({"machines": {"a": {"connected": tr)", ""},
      {"no machines", "{}", "missing field `machines`"},
      {"machines twice", R"({"machines": {}, "machines": {}})", "duplicate field `machines`"},
      {"machine without connected", R"({"machines": {"a": {"monitors": []}, "b": {)" + machine_ok + "}}}",
       "missing field `connected`"},
      {"connected reported before monitors", R"({"machines": {"a": {}}})", "missing field `connected`"},
      {"machine without monitors", R"({"machines": {"a": {"connected": false}}})", "missing field `monitors`"},
      {"connected twice", R"({"machines": {"a": {"connected": true, "connected": true, "monitors": []}}})",
       "duplicate field `connected`"},
      {"monitor fields in order", R"({"machines": {"a": [true, [{"primary": true}]]}})", "missing field `name`"},
      {"rect fields in order", R"({"machines": {"a": [true, [["m", {"h": 1, "w": 1}, true]]]}})", "missing field `x`"},
      {"width of three thousand million", R"({"machines": {"a": [true, [["m", [0, 0, 3000000000, 1], true]]]}})",
       "invalid value: integer `3000000000`, expected i32"},
      {"below the 32-bit range", R"({"machines": {"a": [true, [["m", [0, -2147483649, 1, 1], true]]]}})",
       "invalid value: integer `-2147483649`, expected i32"},
      {"width of 1.5", R"({"machines": {"a": [true, [["m", [0, 0, 1.5, 1], true]]]}})",
       "invalid type: floating point `1.5`, expected i32"},
      {"exponent form", R"({"machines": {"a": [true, [["m", [0, 0, 1e3, 1], true]]]}})", ""},
      {"text after the closing brace", R"({"machines": {}} x)", ""},
      {"a second value", R"({"machines": {}} {})", ""},
      {"rect array too short", R"({"machines": {"a": [true, [["m", [0, 0, 1], true]]]}})",
       "invalid length 3, expected struct Rect with 4 elements"},
      {"rect array too long", R"({"machines": {"a": [true, [["m", [0, 0, 1, 1, 5], true]]]}})",
       "invalid length 5, expected struct Rect with 4 elements"},
      {"top value of the wrong type", "\"machines\"",
       "invalid type: string \"machines\", expected struct ScreensState"},
      {"monitor of the wrong type", R"({"machines": {"a": [true, [7]]}})",
       "invalid type: integer `7`, expected struct Monitor"},
      {"connected as a string", R"({"machines": {"a": {"connected": "yes", "monitors": []}}})",
       "invalid type: string \"yes\", expected a boolean"},
      {"machine map as an array", R"({"machines": []})", "invalid type: sequence, expected a map"},
      {"monitors as an object", R"({"machines": {"a": {"connected": true, "monitors": {}}}})",
       "invalid type: map, expected a sequence"},
      {"machine entry null", R"({"machines": {"a": null}})", "invalid type: null, expected struct MachineScreens"},
      {"trailing comma", R"({"machines": {},})", ""},
      {"invalid UTF-8 in a name", "{\"machines\": {\"\xff\": [true, []]}}", ""},
  };
  for (const auto& c : cases) {
    auto read = parse_screens_state(c.text);
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_FALSE(read.error().empty()) << c.what;
    if (*c.message) {
      EXPECT_EQ(read.error(), c.message) << c.what;
    }
  }
}

TEST(ScreensReader, NestingLimitIs128) {
  // The outer object is level 1 and the brackets add depth - 1, so 127 arrays pass and 128 fail.
  // They sit under an unknown key, which shows that skipped values count towards the limit too.
  auto nested = [](int depth) {
    return R"({"machines": {}, "x": )" + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  EXPECT_TRUE(parse_screens_state(nested(128)).has_value());
  auto deep = parse_screens_state(nested(129));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), "recursion limit exceeded");
  // So many open brackets must end in an error, not in exhausted stack space.
  EXPECT_FALSE(parse_screens_state(std::string(100000, '[')).has_value());
}

// Read past, as this file has always been read: a byte order mark before the text, and
// everything from the first zero byte on (a file left padded with zeros).
TEST(ScreensReader, ByteOrderMarkAndZeroPadding) {
  const std::string doc = R"({"machines": {"a": [true, []]}})";
  // The explicit lengths are needed because a plain C string ends at its first zero byte. In the
  // last text an x follows the zero and is ignored with it.
  const std::string read_past[] = {"\xEF\xBB\xBF" + doc, doc + std::string(3, '\0'), doc + std::string("\0x", 2)};
  for (const auto& text : read_past) {
    auto read = parse_screens_state(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (ScreensState{{{"a", {true, {}}}}}));
  }
  // Two bytes of the three-byte mark are not a mark. The other texts have a zero byte in the
  // middle, and what stands before it is unfinished: one ends at the bracket after "a", the other
  // inside the name.
  const std::string cut_short[] = {"\xEF\xBB" + doc, doc.substr(0, 20) + '\0' + doc.substr(20),
                                   R"({"machines": {"a)" + std::string(1, '\0') + doc.substr(17)};
  for (const auto& text : cut_short) EXPECT_FALSE(parse_screens_state(text).has_value()) << text;
}

TEST(ScreensReader, MergeAddsOrUpdatesAndKeepsReportedMonitors) {
  const Monitor a = monitor("A", {0, 0, 10, 10}, true);
  const Monitor b = monitor("B", {10, 0, 10, 10}, false);
  ScreensState state;
  merge_machine_screens(state, "desk", true, std::vector<Monitor>{a});
  EXPECT_EQ(state.machines.at("desk"), (MachineScreens{true, {a}}));

  state.machines["desk"] = {false, {a, b}};
  // An empty list is treated like none: the flag changes, but A and B stay. A list with monitors
  // replaces the old one, as {b} does below.
  merge_machine_screens(state, "desk", true, std::vector<Monitor>{});
  EXPECT_EQ(state.machines.at("desk"), (MachineScreens{true, {a, b}}));
  merge_machine_screens(state, "desk", false, std::nullopt);
  EXPECT_EQ(state.machines.at("desk"), (MachineScreens{false, {a, b}}));
  merge_machine_screens(state, "desk", true, std::vector<Monitor>{b});
  EXPECT_EQ(state.machines.at("desk"), (MachineScreens{true, {b}}));
  // A machine not yet in the state gets an entry even without a list, with no monitors.
  merge_machine_screens(state, "other", false, std::nullopt);
  EXPECT_EQ(state.machines.at("other"), (MachineScreens{false, {}}));
}

}  // namespace
}  // namespace corvane::settings
