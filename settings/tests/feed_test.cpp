/*
 * Checks how an update source becomes an address, and how the feed's JSON text becomes releases or
 * an error text. parse_releases reads a document holding a list and parse_release a single record;
 * error_of reduces either result to a string that the tables can compare. Error texts are compared
 * whole, so a change of wording or position fails a case. A second JSON library separates
 * well-formed documents of the wrong shape from malformed ones.
 */
#include "updates/feed.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane::settings {
namespace {

// The error text of a reading, or "" when it succeeded.
template <typename T>
std::string error_of(const std::expected<T, std::string>& r) {
  // Empty text stands for success, so a case that expects an error also fails when the reading
  // succeeds.
  return r ? std::string() : r.error();
}

TEST(FeedUrl, SourceToAddress) {
  // A source ending in lower-case `.json` is already the whole address and the file name is
  // ignored. Otherwise all trailing slashes are dropped, then one slash and the file name are
  // added: `updates//` becomes `updates/releases.json`, and both an empty source and `///` give
  // `/releases.json`.
  const struct {
    const char* source;
    const char* file;
    const char* url;
  } cases[] = {
      {"https://example.org/updates/", "releases.json", "https://example.org/updates/releases.json"},
      {"https://example.org/updates", "latest.json", "https://example.org/updates/latest.json"},
      {"https://example.org/updates//", "releases.json", "https://example.org/updates/releases.json"},
      {"https://example.org/feed.json", "releases.json", "https://example.org/feed.json"},
      {"https://example.org/feed.json", "latest.json", "https://example.org/feed.json"},
      {"https://example.org/feed.JSON", "releases.json", "https://example.org/feed.JSON/releases.json"},
      {".json", "latest.json", ".json"},
      {"json", "latest.json", "json/latest.json"},
      {"", "releases.json", "/releases.json"},
      {"///", "releases.json", "/releases.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(feed_url(c.source, c.file), c.url) << c.source << " + " << c.file;
}

TEST(Feed, ReadsReleasesInFeedOrderWithOptionalTextsEmpty) {
  // The channel, size and extra fields are not part of a release and must be skipped whatever kind
  // of value they hold. The second release also has its keys in another order.
  const std::string body = R"({
  "channel": {"name": "stable", "weights": [1, 2.5, -3e2, true, null]},
  "releases": [
    {"version": "1.1", "url": "https://example.org/a.exe", "sha256": "AB", "released": "2026-01-02",
     "notes": "Fixes.\nMore.", "size": 12},
    {"sha256": "cd", "url": "https://example.org/b.exe", "version": "1.2", "extra": {"x": ["y"]}}
  ]
}
)";
  auto feed = parse_releases(body);
  // A failed reading has no value to dereference below, so the test stops here and shows the
  // error.
  ASSERT_TRUE(feed) << feed.error();
  ASSERT_EQ(feed->releases.size(), 2u);
  // Version 1.1 stays ahead of 1.2 because the reader keeps the feed's order and does not sort by
  // version.
  const Release& a = feed->releases[0];
  EXPECT_EQ(a.version, "1.1");
  EXPECT_EQ(a.url, "https://example.org/a.exe");
  EXPECT_EQ(a.sha256, "AB");
  EXPECT_EQ(a.released, "2026-01-02");
  EXPECT_EQ(a.notes, "Fixes.\nMore.");
  const Release& b = feed->releases[1];
  EXPECT_EQ(b.version, "1.2");
  // A missing optional text is no error and reads the same as an empty one.
  EXPECT_EQ(b.released, "");
  EXPECT_EQ(b.notes, "");

  // White space around the document is accepted, and a list without releases is a valid feed.
  auto empty = parse_releases(" {\"releases\": []}\r\n\t");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->releases.empty());

  // Escapes are decoded; nothing is trimmed; empty texts are accepted here.
  auto one = parse_release(R"({"version":"","url":" u ","sha256":"\u00e9\ud83d\ude00\/\"","notes":"a\tb"})");
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->version, "");
  EXPECT_EQ(one->url, " u ");
  // The two surrogate escapes join into one character, and the escaped slash becomes a plain one.
  EXPECT_EQ(one->sha256, "\u00e9\U0001F600/\"");
  EXPECT_EQ(one->notes, "a\tb");
}

// Shape errors in documents that are valid JSON: the texts name the field or the
// expected record and where the reader stood.
TEST(Feed, ShapeErrorsNameTheFieldAndThePosition) {
  // A missing field is noticed at the closing brace, so `{}` gives column 2; of several, the first
  // in the order version, url, sha256 is named. A duplicate is reported at the end of the second
  // key, before its value is read. A list or map of the wrong kind is reported before its opening
  // bracket is consumed: `{"version":{}}` gives column 11, the colon, while the number in
  // `{"version":5}` gives its own column, 12.
  const struct {
    bool list;  // parse_releases, else parse_release
    std::string body;
    std::string error;
  } cases[] = {
      {true, "{}", "missing field `releases` at line 1 column 2"},
      {true, R"({"releases":[{"version":"1.1","url":"https://x/a.exe"}]})",
       "missing field `sha256` at line 1 column 54"},
      {false, R"({"url":"u"})", "missing field `version` at line 1 column 11"},
      {true, "{\n  \"releases\": [\n    {\"version\": \"1.0\"}\n  ]\n}", "missing field `url` at line 3 column 22"},
      {false, R"({"version":"1","version":"2","url":"u","sha256":"s"})",
       "duplicate field `version` at line 1 column 24"},
      {false, R"({"version":"1", "version" :"2"})", "duplicate field `version` at line 1 column 26"},
      {true, R"({"releases":[],"releases":[]})", "duplicate field `releases` at line 1 column 25"},
      {false, R"({"version":5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {false, R"({"version":-12})", "invalid type: integer `-12`, expected a string at line 1 column 14"},
      {false, R"({"version":1.5e3})", "invalid type: floating point `1500.0`, expected a string at line 1 column 16"},
      {false, R"({"version":"1","url":"u","sha256":"s","notes":null})",
       "invalid type: null, expected a string at line 1 column 50"},
      {false, R"({"version":true})", "invalid type: boolean `true`, expected a string at line 1 column 15"},
      {false, R"({"version":{}})", "invalid type: map, expected a string at line 1 column 11"},
      {false, R"({"version":["1"]})", "invalid type: sequence, expected a string at line 1 column 11"},
      {false, "[]", "invalid type: sequence, expected struct Release at line 1 column 0"},
      {false, R"("x")", "invalid type: string \"x\", expected struct Release at line 1 column 3"},
      {true, R"({"releases":[1]})", "invalid type: integer `1`, expected struct Release at line 1 column 14"},
      {true, R"({"releases":["a\"b"]})",
       "invalid type: string \"a\\\"b\", expected struct Release at line 1 column 19"},
      {true, R"({"releases":{}})", "invalid type: map, expected a sequence at line 1 column 12"},
      {true, R"({"releases":null})", "invalid type: null, expected a sequence at line 1 column 16"},
      {true, "5", "invalid type: integer `5`, expected struct Releases at line 1 column 1"},
      {true, " null", "invalid type: null, expected struct Releases at line 1 column 5"},
  };
  for (const auto& c : cases) {
    // Shows that the body is well-formed, so the error below can only come from its shape; a
    // typing mistake in a case stops the test here.
    ASSERT_TRUE(nlohmann::json::accept(c.body)) << c.body;
    const auto error = c.list ? error_of(parse_releases(c.body)) : error_of(parse_release(c.body));
    EXPECT_EQ(error, c.error) << c.body;
  }
}

// Documents that are not JSON at all fail with a text and a position. The independent
// JSON library agrees that they are malformed, except where marked: it skips a byte
// order mark, which is not white space here, and it does not limit nesting.
TEST(Feed, MalformedJsonFailsWithAPosition) {
  // A line break starts the next line at column 0, and a text that ends early gives the column of
  // its last byte. The wording depends on whether a value is read or skipped: a comma before `]`
  // is a trailing comma in `releases`, but `expected value` under the unknown `x`. Skipped values
  // still count towards the nesting limit, reached at the 129th bracket, column 134. The same
  // brackets at the top level fail at column 0 for their type, before nesting matters.
  const struct {
    std::string body;
    std::string error;
    // Left out, it means that both readers must reject the body.
    bool json_library_accepts = false;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n", "EOF while parsing a value at line 2 column 0"},
      {R"({"releases":[]} x)", "trailing characters at line 1 column 17"},
      {R"({"releases":[]}{})", "trailing characters at line 1 column 16"},
      {R"({"releases":[],})", "trailing comma at line 1 column 16"},
      {R"({"releases":[{"version":"1","url":"u","sha256":"s"},]})", "trailing comma at line 1 column 53"},
      {R"({"releases":[}])", "expected value at line 1 column 14"},
      {R"({"releases" []})", "expected `:` at line 1 column 13"},
      {R"({"releases":[] "x":1})", "expected `,` or `}` at line 1 column 16"},
      {R"({"releases":[{"version":"1","url":"u","sha256":"s"} 1]})", "expected `,` or `]` at line 1 column 53"},
      {R"({releases:[]})", "key must be a string at line 1 column 2"},
      {R"({"releases":[)", "EOF while parsing a list at line 1 column 13"},
      {R"({"releases":[])", "EOF while parsing an object at line 1 column 14"},
      {R"({"releases)", "EOF while parsing a string at line 1 column 10"},
      {R"({"releases":[{"version":"1\q"}]})", "invalid escape at line 1 column 28"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":[1,]})", "expected value at line 1 column 9"},
      {R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
      {"{\"x\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{\"x\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
      {R"({"x":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 12"},
      {"\xef\xbb\xbf{\"releases\":[]}", "expected value at line 1 column 1", true},
      {std::string(200, '[') + std::string(200, ']'),
       "invalid type: sequence, expected struct Releases at line 1 column 0", true},
      {"{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}", "recursion limit exceeded at line 1 column 134",
       true},
  };
  for (const auto& c : cases) {
    // Compared for equality, so a case marked as accepted fails too if the library rejects it.
    EXPECT_EQ(nlohmann::json::accept(c.body), c.json_library_accepts) << c.body;
    EXPECT_EQ(error_of(parse_releases(c.body)), c.error) << c.body;
  }
}

}  // namespace
}  // namespace corvane::settings
