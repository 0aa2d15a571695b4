// The JSON reader where the formats' own tests (the update feed's and screens.json's)
// do not reach: the corners of the syntax, checked against an independent JSON
// library, and the texts of values of the wrong type that the feed shows to users.
#include "corvane/core/json_reader.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane::json {
namespace {

// One whole document of any value, or its error with the position.
std::string read_any(std::string_view text) {
  Reader in(text, Nesting::FromTop);
  auto r = in.document([&] { return in.skip(); });
  return r ? std::string() : r.error().located();
}

// What the value at the start of `text` is called where another kind was expected.
std::string called(std::string_view text) {
  Reader in(text, Nesting::FromTop);
  in.peek_after_space();
  return in.invalid_type("a string").error().located();
}

TEST(JsonReader, AcceptsWhatTheJsonLibraryAccepts) {
  const std::string cases[] = {
      // strings: escapes, surrogate pairs, UTF-8
      R"("\b\f\n\r\t\/\\\"\u0000\u00e9")", R"("\ud83d\ude00")", R"("\uD83D\uDE00")", R"("\ud83d")", R"("\ud83dx")",
      R"("\ud83d\u0041")", R"("\ud83d\ud83d")", R"("\udc00")", R"("\u12")", R"("\u12G4")", R"("\x")", "\"\t\"",
      "\"\x7f\"", "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x96\xa5\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
      "\"\xf4\x8f\xbf\xbf\"", "\"\xf4\x90\x80\x80\"", "\"\x80\"", "\"\xe6\x97\"", "\"\xf8\x88\x80\x80\x80\"", R"("a)",
      // numbers
      "0", "-0", "-0.0e+00", "1E-400", "18446744073709551616", "-9223372036854775809", "1e308", "1e309", "-1e999", "-",
      "+1", ".5", "1.", "1e", "1e+", "01", "-01", "0x1", "NaN", "Infinity", "1.5e3.2",
      // literals, arrays, objects, white space
      "true", "tru", "nul", "True", "[]", "{}", "[[],{}]", R"({"a":1,"a":2})", "[1,]", "[,1]", R"({"a"})", R"({"a":})",
      R"({"a" 1})", "{1:2}", "{'a':1}", "[1 2]", "1 2", "", " ", " \t\r\n1 \t\r\n", "\v1", "\f1",
      "\xc2\xa0"
      "1"};
  for (const auto& text : cases) {
    EXPECT_EQ(read_any(text).empty(), nlohmann::json::accept(text)) << text << ": " << read_any(text);
  }
}

TEST(JsonReader, SyntaxErrorTexts) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"("\ud83dx")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud83d\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
      {"[1,\n -1e999]", "number out of range at line 2 column 7"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_any(c.text), c.error) << c.text;
}

TEST(JsonReader, WhatAValueOfTheWrongTypeIsCalled) {
  const std::string long_text(63, 'a');
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"false", "invalid type: boolean `false`, expected a string at line 1 column 5"},
      {"-0", "invalid type: floating point `-0.0`, expected a string at line 1 column 2"},
      {"18446744073709551615", "invalid type: integer `18446744073709551615`, expected a string at line 1 column 20"},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected a string at line 1 column 20"},
      {"-9223372036854775808", "invalid type: integer `-9223372036854775808`, expected a string at line 1 column 20"},
      {"-9223372036854775809",
       "invalid type: floating point `-9223372036854776000.0`, expected a string at line 1 column 20"},
      // A long string shows only its first 64 bytes, cut before a character that would
      // not fit whole.
      {"\"" + long_text + "b\"", "invalid type: string \"" + long_text + "b\", expected a string at line 1 column 66"},
      {"\"" + long_text + "bc\"",
       "invalid type: string \"" + long_text + "b\"\u2026, expected a string at line 1 column 67"},
      {"\"" + long_text + "\xc3\xa9\"",
       "invalid type: string \"" + long_text + "\"\u2026, expected a string at line 1 column 67"},
  };
  for (const auto& c : cases) EXPECT_EQ(called(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace corvane::json
