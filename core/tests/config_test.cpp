/*
 * Feeds small TOML documents to parse_config and pins down both outcomes: the Config it yields or
 * the ConfigError that says what is wrong and where. Two value-parameterised suites carry the
 * bulk: one compares a whole expected Config, the other a message with its line, column and
 * length. Separate tests cover syntax errors, the exact text that display() renders, and the Edge
 * helpers. Expected values start from a default-built Config that small lambdas adjust, so each
 * row states just its difference from the defaults.
 */
#include "corvane/core/config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

// Leaves every field but the name at whatever a default-built Config holds. Expected values built
// from it therefore move along if a default changes; the literal values in the next test are what
// notice such a change.
Config only_name(std::string name) {
  Config c;
  c.name = std::move(name);
  return c;
}

// ---- documents that read ------------------------------------------------------

TEST(ParseConfig, NameOnlyTakesEveryDefault) {
  auto r = parse_config("name = \"desk\"\n");
  // ASSERT rather than EXPECT, because the lines below read through r, which is not allowed when
  // it holds an error.
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->name, "desk");
  EXPECT_FALSE(r->server.has_value());
  EXPECT_FALSE(r->client.has_value());
  EXPECT_TRUE(r->clipboard.enabled);
  // 16 * 1024 * 1024, that is 16 MiB.
  EXPECT_EQ(r->clipboard.max_bytes, 16777216u);
  EXPECT_TRUE(r->files.enabled);
  EXPECT_FALSE(r->files.download_dir.has_value());
  EXPECT_EQ(r->log.level, "info");
}

// A bare [server] header must give an engaged optional, unlike a document without the table, where
// server stays empty. The difference matters because the presence of the table is itself
// information.
TEST(ParseConfig, EmptyServerTableIsPresentWithDefaults) {
  auto r = parse_config("name = \"desk\"\n[server]\n");
  ASSERT_TRUE(r.has_value()) << r.error().display();
  ASSERT_TRUE(r->server.has_value());
  EXPECT_EQ(r->server->listen, "0.0.0.0:24850");
  EXPECT_EQ(r->server->lock_key, 71);
  EXPECT_TRUE(r->server->links.empty());
  EXPECT_TRUE(r->server->screens.empty());
  EXPECT_TRUE(r->server->trusted_clients.empty());
}

// Every value written here differs from its default, so a field that the reader dropped would show
// up in the comparison. max_bytes is the one key of [clipboard] left out, which shows that a
// partly filled table keeps the defaults of the rest.
TEST(ParseConfig, FullDocumentKeepsValuesAndOrder) {
  // In the raw string the backslashes reach the TOML reader as typed, and its basic string turns
  // each pair into one. The expected path below is an ordinary C++ literal, so its pairs also
  // become one, and the two agree. The document also gives one edge as a string and the other as a
  // table, and puts x and y at the two ends of the signed 32-bit range.
  const char* doc = R"(name = "desk"

[server]
listen = "127.0.0.1:5000"
lock_key = 72

[[server.links]]
from = "desk"
edge = "right"
to = "laptop"

[[server.links]]
from = "laptop"
edge = { top = {} }
to = "tv"

[[server.screens]]
name = "desk"
x = -2147483648
y = 2147483647

[[server.trusted_clients]]
name = "laptop"
fingerprint = "AB:cd"

[client]
server = "10.0.0.1"
server_fingerprint = "ff00"

[clipboard]
enabled = false

[files]
enabled = false
download_dir = "C:\\Users\\me\\Incoming"

[log]
level = "debug"
)";
  auto r = parse_config(doc);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  Config want = only_name("desk");
  want.server = ServerConfig{};
  want.server->listen = "127.0.0.1:5000";
  want.server->lock_key = 72;
  // The second link was written as a table, { top = {} }, and must end up no different from one
  // written as "top". The list keeps document order.
  want.server->links = {{"desk", Edge::Right, "laptop"}, {"laptop", Edge::Top, "tv"}};
  // 2147483648 does not fit an int, so the negated literal has a wider type. The braces still
  // accept it, because the constant -2147483648 itself fits the 32-bit field.
  want.server->screens = {{"desk", -2147483648, 2147483647}};
  want.server->trusted_clients = {{"laptop", "AB:cd"}};
  want.client = ClientConfig{"10.0.0.1", "ff00"};
  want.clipboard.enabled = false;  // max_bytes keeps its default
  want.files.enabled = false;
  want.files.download_dir = "C:\\Users\\me\\Incoming";
  want.log.level = "debug";
  EXPECT_EQ(*r, want);
}

// Each document must read to the same Config as the expected one.
struct ReadCase {
  // Turned into the test's name by the generator at the end of the suite, so two rows must still
  // differ once punctuation and spaces have become underscores.
  const char* what;
  std::string doc;
  Config want;
};

// Takes its Config by value, lets the callable edit that copy and returns it. This allows an
// expected value to be built inside the Values list, where no statements can stand.
Config with(Config c, auto&& change) {
  change(c);
  return c;
}

class Reads : public ::testing::TestWithParam<ReadCase> {};

// Comparing the whole Config also catches a field that was changed although the document never
// mentioned it.
TEST_P(Reads, Document) {
  auto r = parse_config(GetParam().doc);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r, GetParam().want);
}

// The link that several spellings must produce: edge as string, as { right = {} }, as { right = []
// }, and the whole link as an array. Being at namespace scope, it can be used in the lambdas
// without a capture.
const Link kLink{"a", Edge::Right, "b"};

INSTANTIATE_TEST_SUITE_P(
    ParseConfig, Reads,
    ::testing::Values(
        ReadCase{"max_bytes zero", "name = \"n\"\n[clipboard]\nmax_bytes = 0\n",
                 with(only_name("n"), [](Config& c) { c.clipboard.max_bytes = 0; })},
        ReadCase{"lock key at the top of its range", "name = \"n\"\n[server]\nlock_key = 65535\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // server has to be engaged before lock_key is set through it; an empty
                        // optional has no object to write to.
                        c.server = ServerConfig{};
                        // 65535 is 2^16 - 1, the last value that fits; the failing suite holds
                        // 65536, the first that does not.
                        c.server->lock_key = 65535;
                      })},
        ReadCase{"server and client both", "name = \"n\"\n[server]\n[client]\nserver = \"h\"\n",
                 with(only_name("n"),
                      [](Config& c) {
                        c.server = ServerConfig{};
                        // The {} leaves the optional fingerprint without a value, matching a
                        // document that has no such key.
                        c.client = ClientConfig{"h", {}};
                      })},
        ReadCase{"empty fingerprint is present", "name = \"n\"\n[client]\nserver = \"h\"\nserver_fingerprint = \"\"\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // An engaged optional holding empty text, which is not equal to one
                        // without a value. Writing {} here would expect the key to be absent.
                        c.client = ClientConfig{"h", std::string()};
                      })},
        ReadCase{"edge as table with empty table",
                 "name = \"n\"\n[[server.links]]\nfrom = \"a\"\nedge = { right = {} }\nto = \"b\"\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // The array-of-tables header [[server.links]] brings server into being by
                        // itself, so the other server fields are expected at their defaults.
                        c.server = ServerConfig{};
                        c.server->links = {kLink};
                      })},
        ReadCase{"edge as table with empty array",
                 "name = \"n\"\n[[server.links]]\nfrom = \"a\"\nedge = { right = [] }\nto = \"b\"\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // The value behind the edge's key carries no information, so an empty
                        // array serves as well as an empty table. Non-empty ones are refused in
                        // the failing suite.
                        c.server = ServerConfig{};
                        c.server->links = {kLink};
                      })},
        ReadCase{"link as array of values", "name = \"n\"\n[server]\nlinks = [[\"a\", \"right\", \"b\"]]\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // Without keys the values are taken by position: from, edge, to.
                        c.server = ServerConfig{};
                        c.server->links = {kLink};
                      })},
        ReadCase{"values after the last field are ignored",
                 "name = \"n\"\n[server]\nlinks = [[\"a\", \"right\", \"b\", 5, {}]]\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // The fourth and fifth values, 5 and {}, are dropped without an error. Too
                        // few values is different: two give "invalid length 2".
                        c.server = ServerConfig{};
                        c.server->links = {kLink};
                      })},
        ReadCase{"client as array without fingerprint", "name = \"n\"\nclient = [\"h\"]\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // One value is enough for a client given as an array, since the
                        // fingerprint that would come second is optional. An empty array fails, as
                        // server has no default.
                        c.client = ClientConfig{"h", {}};
                      })},
        ReadCase{"unknown keys everywhere",
                 "colour = [1, {a = 2}]\nname = \"n\"\n[server]\nspeed = 3.5\n[[server.links]]\nfrom = \"a\"\n"
                 "edge = \"right\"\nnote = 1979-05-27\nto = \"b\"\n[extras.deep]\nx = true\n",
                 with(only_name("n"),
                      [](Config& c) {
                        // Unknown keys stand at the top level, in a section, in a link and in a
                        // table of their own, with array, float, date and boolean values. None may
                        // cause an error or disturb the known keys around them.
                        c.server = ServerConfig{};
                        c.server->links = {kLink};
                      })},
        ReadCase{"byte-order mark", "\xEF\xBB\xBFname = \"n\"\n", only_name("n")},
        ReadCase{"lines end with CR LF", "name = \"n\"\r\n[log]\r\nlevel = \"warn\"\r\n",
                 with(only_name("n"), [](Config& c) { c.log.level = "warn"; })},
        ReadCase{"texts kept as written", "name = \" Desk \"\n", only_name(" Desk ")},
        ReadCase{"date-time in place of a section gives its defaults", "name = \"n\"\nserver = 1979-05-27\n",
                 with(only_name("n"), [](Config& c) { c.server = ServerConfig{}; })}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "max_bytes
      // zero" becomes max_bytes_zero.
      std::string n = info.param.what;
      for (char& ch : n) {
        // isalnum is undefined for negative arguments other than EOF, and a plain char may be
        // negative for non-ASCII bytes, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// ---- documents that fail --------------------------------------------------------

struct FailCase {
  const char* what;
  std::string doc;
  // The bare message, without the position header or source excerpt that display() adds. Values
  // appear in normalised form: 7e1 is reported as 70.0, while its span still covers the three
  // characters typed.
  std::string message;
  std::size_t line;
  // Counts characters from 1, not bytes. In log = { x = "é", level = 1 } the 1 is in column 26,
  // although the two-byte é puts it at byte 27.
  std::size_t column;
  std::size_t span_len;
};

class Fails : public ::testing::TestWithParam<FailCase> {};

// source_line and the rendered excerpt are left to the display tests, so a row here stays valid if
// the layout changes.
TEST_P(Fails, WithMessageAndSpan) {
  const FailCase& c = GetParam();
  auto r = parse_config(c.doc);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, c.message);
  EXPECT_EQ(r.error().line, c.line);
  EXPECT_EQ(r.error().column, c.column);
  EXPECT_EQ(r.error().span_len, c.span_len);
}

const std::string kLinkHead = "name = \"n\"\n[[server.links]]\nfrom = \"a\"\n";

// A missing field is noticed after the table's contents have been read, so wrong types win over
// it: some rows leave out name and still expect a type error. It is reported at the table's header
// (16 bytes for [[server.links]]), at the braces of an inline table, or at 1:1 for the document
// itself. With several missing, the earliest in field order is named, so edge comes before to. A
// date-time acts as a table without known keys: as client it lacks server, as name it is an
// unexpected map.
INSTANTIATE_TEST_SUITE_P(
    ParseConfig, Fails,
    ::testing::Values(
        FailCase{"empty document", "", "missing field `name`", 1, 1, 1},
        FailCase{"name only with a capital", "Name = \"n\"\n", "missing field `name`", 1, 1, 1},
        FailCase{"client without server", "name = \"n\"\n[client]\nport = 1\n", "missing field `server`", 2, 1, 8},
        FailCase{"inline client without server", "name = \"n\"\nclient = {}\n", "missing field `server`", 2, 10, 2},
        FailCase{"lock key too big", "name = \"n\"\n[server]\nlock_key = 65536\n",
                 "invalid value: integer `65536`, expected u16", 3, 12, 5},
        FailCase{"lock key negative", "name = \"n\"\n[server]\nlock_key = -1\n",
                 "invalid value: integer `-1`, expected u16", 3, 12, 2},
        FailCase{"lock key as float", "name = \"n\"\n[server]\nlock_key = 71.0\n",
                 "invalid type: floating point `71.0`, expected u16", 3, 12, 4},
        FailCase{"lock key as float without fraction", "name = \"n\"\n[server]\nlock_key = 7e1\n",
                 "invalid type: floating point `70.0`, expected u16", 3, 12, 3},
        FailCase{"x beyond i32", "name = \"n\"\n[[server.screens]]\nname = \"s\"\nx = 2147483648\ny = 0\n",
                 "invalid value: integer `2147483648`, expected i32", 4, 5, 10},
        FailCase{"max_bytes negative", "name = \"n\"\n[clipboard]\nmax_bytes = -1\n",
                 "invalid value: integer `-1`, expected u64", 3, 13, 2},
        FailCase{"edge with capital letter", kLinkHead + "edge = \"Left\"\nto = \"b\"\n",
                 "unknown variant `Left`, expected one of `left`, `right`, `top`, `bottom`", 4, 8, 6},
        FailCase{"edge table with unknown key", kLinkHead + "edge = { Top = {} }\nto = \"b\"\n",
                 "unknown variant `Top`, expected one of `left`, `right`, `top`, `bottom`", 4, 8, 12},
        FailCase{"edge as empty table", kLinkHead + "edge = {}\nto = \"b\"\n",
                 "wanted exactly 1 element, found 0 elements", 4, 8, 2},
        FailCase{"edge table with two keys", kLinkHead + "edge = { top = {}, left = {} }\nto = \"b\"\n",
                 "wanted exactly 1 element, more than 1 element", 4, 8, 23},
        FailCase{"edge value a table with keys", kLinkHead + "edge = { top = { a = 1 } }\n", "expected empty table", 4,
                 16, 9},
        FailCase{"edge value an array with values", kLinkHead + "edge = { top = [1] }\n", "expected empty array", 4, 16,
                 3},
        FailCase{"edge value a string", kLinkHead + "edge = { top = \"x\" }\n", "expected table, found string", 4, 16,
                 3},
        FailCase{"edge value a date-time", kLinkHead + "edge = { top = 07:32:00 }\n", "expected table, found datetime",
                 4, 16, 8},
        FailCase{"edge as integer", kLinkHead + "edge = 1\nto = \"b\"\n", "wanted string or table", 4, 8, 1},
        FailCase{"edge as array", kLinkHead + "edge = [\"left\"]\n", "wanted string or table", 4, 8, 8},
        FailCase{"link without to", kLinkHead + "edge = \"right\"\n", "missing field `to`", 2, 1, 16},
        FailCase{"link without edge and to", kLinkHead, "missing field `edge`", 2, 1, 16},
        FailCase{"link array too short", "name = \"n\"\n[server]\nlinks = [[\"a\", \"right\"]]\n",
                 "invalid length 2, expected struct Link with 3 elements", 3, 10, 14},
        FailCase{"client array empty", "name = \"n\"\nclient = []\n",
                 "invalid length 0, expected struct ClientConfig with 2 elements", 2, 10, 2},
        FailCase{"screen array too short", "name = \"n\"\nserver.screens = [[\"s\", 1]]\n",
                 "invalid length 2, expected struct ScreenPos with 3 elements", 2, 19, 8},
        FailCase{"peer array too short", "name = \"n\"\nserver.trusted_clients = [[\"p\"]]\n",
                 "invalid length 1, expected struct TrustedPeer with 2 elements", 2, 27, 5},
        FailCase{"links as a single table", "name = \"n\"\n[server.links]\nfrom = \"a\"\n",
                 "invalid type: map, expected a sequence", 2, 1, 14},
        FailCase{"links as a string", "name = \"n\"\n[server]\nlinks = \"a\"\n",
                 "invalid type: string \"a\", expected a sequence", 3, 9, 3},
        FailCase{"enabled as a string", "name = \"n\"\n[clipboard]\nenabled = \"true\"\n",
                 "invalid type: string \"true\", expected a boolean", 3, 11, 6},
        FailCase{"name as an integer", "name = 5\n", "invalid type: integer `5`, expected a string", 1, 8, 1},
        FailCase{"name as a boolean", "name = true\n", "invalid type: boolean `true`, expected a string", 1, 8, 4},
        FailCase{"name as an array", "name = [1]\n", "invalid type: sequence, expected a string", 1, 8, 3},
        FailCase{"name as a date-time", "name = 1979-05-27T07:32:00Z\n", "invalid type: map, expected a string", 1, 8,
                 20},
        FailCase{"name as an implicit table", "[name.first]\n", "invalid type: map, expected a string", 1, 2, 4},
        FailCase{"download_dir as an integer", "name = \"n\"\n[files]\ndownload_dir = 5\n",
                 "invalid type: integer `5`, expected path string", 3, 16, 1},
        FailCase{"section as a string", "name = \"n\"\nserver = \"yes\"\n",
                 "invalid type: string \"yes\", expected struct ServerConfig", 2, 10, 5},
        FailCase{"client as a boolean", "name = \"n\"\nclient = false\n",
                 "invalid type: boolean `false`, expected struct ClientConfig", 2, 10, 5},
        FailCase{"clipboard as an integer", "name = \"n\"\nclipboard = 1\n",
                 "invalid type: integer `1`, expected struct ClipboardConfig", 2, 13, 1},
        FailCase{"files as a float", "name = \"n\"\nfiles = 0.5\n",
                 "invalid type: floating point `0.5`, expected struct FilesConfig", 2, 9, 3},
        FailCase{"log as a string", "name = \"n\"\nlog = \"x\"\n",
                 "invalid type: string \"x\", expected struct LogConfig", 2, 7, 3},
        FailCase{"link as a string", "name = \"n\"\nserver.links = [\"a\"]\n",
                 "invalid type: string \"a\", expected struct Link", 2, 17, 3},
        FailCase{"screen as an integer", "name = \"n\"\nserver.screens = [1]\n",
                 "invalid type: integer `1`, expected struct ScreenPos", 2, 19, 1},
        FailCase{"peer as a boolean", "name = \"n\"\nserver.trusted_clients = [true]\n",
                 "invalid type: boolean `true`, expected struct TrustedPeer", 2, 27, 4},
        FailCase{"client as a date-time lacks server", "name = \"n\"\nclient = 1979-05-27\n", "missing field `server`",
                 2, 10, 10},
        FailCase{"first error in document order wins", "[log]\nlevel = 1\n[clipboard]\nenabled = 2\n",
                 "invalid type: integer `1`, expected a string", 2, 9, 1},
        FailCase{"nothing after the first error is read", "name = 1\nserver = 2\n",
                 "invalid type: integer `1`, expected a string", 1, 8, 1},
        FailCase{"escapes in a string shown",
                 "[clipboard]\nenabled = \"\\\"q\\\"\\\\\\n\\t\\r\\u0000\\u0001\\u007f\"\n",
                 "invalid type: string \"\\\"q\\\"\\\\\\n\\t\\r\\0\\u{1}\\u{7f}\", expected a boolean", 2, 11, 33},
        FailCase{"non-ASCII kept, combining and format marks escaped", "[clipboard]\nenabled = \"ü\\u0301\\u200b'\"\n",
                 "invalid type: string \"ü\\u{301}\\u{200b}'\", expected a boolean", 2, 11, 17},
        FailCase{"large float written in full", "name = 1e20\n",
                 "invalid type: floating point `100000000000000000000.0`, expected a string", 1, 8, 4},
        FailCase{"small float written in full", "name = -1.5e-7\n",
                 "invalid type: floating point `-0.00000015`, expected a string", 1, 8, 7},
        FailCase{"negative zero", "name = -0.0\n", "invalid type: floating point `-0.0`, expected a string", 1, 8, 4},
        FailCase{"infinity", "name = -inf\n", "invalid type: floating point `-inf`, expected a string", 1, 8, 4},
        FailCase{"not a number", "name = nan\n", "invalid type: floating point `NaN`, expected a string", 1, 8, 3},
        FailCase{"columns count characters", "name = \"n\"\nlog = { x = \"é\", level = 1 }\n",
                 "invalid type: integer `1`, expected a string", 2, 26, 1}),
    [](const auto& info) {
      // The comma and the space after it each become an underscore, so "non-ASCII kept, combining"
      // starts as non_ASCII_kept__combining.
      std::string n = info.param.what;
      for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// ---- TOML syntax errors ------------------------------------------------------------

TEST(ParseConfig, DuplicateKeyIsTheTomlReadersError) {
  // TOML itself forbids repeating a key, so this fails before any Config field is filled. The
  // wording belongs to the TOML library, which is why the test asks just for the key's name and
  // for the absence of the field-level phrase "duplicate field".
  auto r = parse_config("name = \"a\"\nname = \"b\"\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().line, 2u);
  EXPECT_NE(r.error().message.find("name"), std::string::npos) << r.error().message;
  EXPECT_EQ(r.error().message.find("duplicate field"), std::string::npos);
  // The excerpt is the line of the second definition, without its line break.
  EXPECT_EQ(r.error().source_line, "name = \"b\"");
}

// The exact column is left open, since it depends on where the TOML library gives up on the
// unclosed header; it must merely be a real, 1-based one.
TEST(ParseConfig, SyntaxErrorNamesItsLineAndColumn) {
  auto r = parse_config("name = \"a\"\n[server\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().line, 2u);
  EXPECT_GE(r.error().column, 1u);
  // rfind with position 0 can match nowhere but at the start, so a result of 0 means "starts
  // with".
  EXPECT_EQ(r.error().display().rfind("TOML parse error at line 2, column ", 0), 0u) << r.error().display();
}

TEST(ParseConfig, InvalidUtf8IsAnErrorNotACrash) {
  // The byte 0xFF never occurs in UTF-8.
  auto r = parse_config(std::string("name = \"\xFF\"\n"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().line, 1u);
  // EF BF BD encodes U+FFFD, the replacement character, standing in for the one bad byte.
  EXPECT_EQ(r.error().source_line, "name = \"\xEF\xBF\xBD\"");  // shown as valid text
}

TEST(ParseConfig, ByteOrderMarkDoesNotShiftColumns) {
  // The escape \xBF ends at the n because n is no hex digit. A key starting with a to f would be
  // swallowed into the escape and need a split literal.
  auto r = parse_config("\xEF\xBB\xBFname = 5\n");
  ASSERT_FALSE(r.has_value());
  // The 5 is the eighth character of the line once the mark is left out, and source_line has to
  // leave it out too, or the carets would not line up.
  EXPECT_EQ(r.error().column, 8u);
  EXPECT_EQ(r.error().source_line, "name = 5");
}

// ---- display ------------------------------------------------------------------------

TEST(ConfigErrorDisplay, EmptyDocument) {
  auto r = parse_config("");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "TOML parse error at line 1, column 1\n"
            "  |\n"
            "1 | \n"
            "  | ^\n"
            "missing field `name`\n");
}

// Column 12 puts 11 spaces between the gutter's "| " and the first caret, and the five carets
// match the five digits. The trailing comment is shown but not marked.
TEST(ConfigErrorDisplay, CaretsUnderTheValue) {
  auto r = parse_config("name = \"n\"\n[server]\nlock_key = 65536 # too big\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "TOML parse error at line 3, column 12\n"
            "  |\n"
            "3 | lock_key = 65536 # too big\n"
            "  |            ^^^^^\n"
            "invalid value: integer `65536`, expected u16\n");
}

TEST(ConfigErrorDisplay, WideLineNumberWidensTheGutter) {
  auto r = parse_config("name = \"n\"\n\n\n\n\n\n\n\n\n[client]\r\nserver = 1\r\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "TOML parse error at line 11, column 10\n"
            "   |\n"
            "11 | server = 1\n"
            "   |          ^\n"
            "invalid type: integer `1`, expected a string\n");
}

// Nothing in the text can be marked for a key that is absent, so the carets cover the table's
// header, not its last line.
TEST(ConfigErrorDisplay, TableWithoutRequiredKey) {
  auto r = parse_config("name = \"n\"\n[[server.trusted_clients]]\nname = \"p\"\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "TOML parse error at line 2, column 1\n"
            "  |\n"
            "2 | [[server.trusted_clients]]\n"
            "  | ^^^^^^^^^^^^^^^^^^^^^^^^^^\n"
            "missing field `fingerprint`\n");
}

TEST(ConfigErrorDisplay, MultiLineValueStopsAtLineEnd) {
  auto r = parse_config("name = \"n\"\n[server]\nlock_key = \"\"\"x\ny\"\"\"\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "TOML parse error at line 3, column 12\n"
            "  |\n"
            "3 | lock_key = \"\"\"x\n"
            "  |            ^^^^\n"
            "invalid type: string \"x\\ny\", expected u16\n");
}

// An error whose position was never set has no excerpt to draw, so display() must leave out the
// header and gutter and still end with a line feed.
TEST(ConfigErrorDisplay, WithoutPositionOnlyTheMessage) {
  ConfigError e;
  e.message = "missing field `name`";
  EXPECT_EQ(e.display(), "missing field `name`\n");
}

// Left pairs with right and top with bottom, in both directions, so applying opposite twice
// returns the same edge. edge_name gives the lower-case form that the reader accepts.
TEST(Edge, OppositesAndNames) {
  EXPECT_EQ(opposite(Edge::Left), Edge::Right);
  EXPECT_EQ(opposite(Edge::Right), Edge::Left);
  EXPECT_EQ(opposite(Edge::Top), Edge::Bottom);
  EXPECT_EQ(opposite(Edge::Bottom), Edge::Top);
  EXPECT_EQ(edge_name(Edge::Bottom), "bottom");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The reader takes TOML 1.0: what TOML 1.1 adds is refused as a syntax error at
// its place (the README says so).
TEST(ParseConfig, TomlOneOneAdditionsAreRefusedWhereTheyStand) {
  struct Case {
    const char* what;
    std::string doc;
    std::size_t line;
  };
  const Case cases[] = {
      {"an inline table over lines with a trailing comma",
       "name = \"n\"\n[server]\nscreens = [{ name = \"s\", x = 0,\n  y = 0, }]\n", 3},
      {"the \\e escape", "name = \"a\\e\"\n", 1},
      {"the \\x escape", "name = \"\\x41\"\n", 1},
      {"a time without seconds", "name = \"n\"\nt = 07:32\n", 2},
  };
  for (const auto& c : cases) {
    auto r = parse_config(c.doc);
    // A failing ASSERT leaves the whole test, so later rows are not run; the streamed text tells
    // which row it was.
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().line, c.line) << c.what << ": " << r.error().message;
  }
}

}  // namespace
}  // namespace corvane
