/*
 * Checks which of TOML's four string forms toml_string() picks for a text and what it escapes. One
 * table pairs texts with their expected written form; a second test sends the same texts, and
 * harder ones, through parse_config() and expects the original back, so a form that looks right
 * but reads differently fails.
 */
#include "corvane/core/toml_string.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane/core/config.hpp"

namespace corvane::settings {
namespace {

struct Case {
  const char* what;
  // One text is split into two literals, since a hex escape takes in all hex digits after it: \x85
  // followed directly by b would be one escape.
  std::string text;
  // TOML drops a line feed right after three opening quotes, so texts with a line feed get an
  // extra one there. Literal forms have no escapes, so a control character other than tab rules
  // them out. Up to two quotes may touch the closing three: x''"" ends in five.
  std::string written;
};

// Each form of the rule, and the escapes of the forms that need them.
const Case CASES[] = {
    {"plain name", "desk", R"("desk")"},
    {"empty", "", R"("")"},
    {"address", "0.0.0.0:24850", R"("0.0.0.0:24850")"},
    {"non-ASCII stays as it is", "Büro-PC \xE2\x80\x94 \xE6\xA1\x8C", "\"Büro-PC \xE2\x80\x94 \xE6\xA1\x8C\""},
    {"C1 control stays as it is",
     "a\xC2\x85"
     "b",
     "\"a\xC2\x85"
     "b\""},
    {"Windows path", R"(D:\Inbox)", R"('D:\Inbox')"},
    {"double quotes", R"(say "hi")", R"('say "hi"')"},
    {"single and double quote", R"(it's "x")", R"("""it's "x"""")"},
    {"two double quotes in a row and a single", R"(a''""b)", R"("""a''""b""")"},
    {"line feed", "a\nb", "\"\"\"\na\nb\"\"\""},
    {"line feed and backslash", "a\\\nb", "'''\na\\\nb'''"},
    {"tab alone", "a\tb", R"("a\tb")"},
    {"tab with a backslash stays literal", "a\t\\", "'a\t\\'"},
    {"carriage return", "a\rb", R"("a\rb")"},
    {"other controls", std::string("\b\f\x01\x1f\x7f", 5), R"("\b\f\u0001\u001F\u007F")"},
    {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
    {"three single quotes and a backslash", R"(a'''b\)", R"("a'''b\\")"},
    {"three of each quote, backslash, line feed", "'''\n\"\"\"\\", "\"\"\"\n'''\n\"\"\\\"\\\\\"\"\""},
    {"control and line feed", "a\x01\nb", "\"\"\"\na\\u0001\nb\"\"\""},
    {"control with quotes", "\x01\"'", R"("\u0001\"'")"},
    {"ends with a single quote", "x\\'", R"('''x\'''')"},
    {"ends with two double quotes", "x''\"\"",
     R"("""x''"""")"
     "\""},
};

TEST(TomlString, ChoosesTheFormAndEscapes) {
  for (const Case& c : CASES) {
    EXPECT_EQ(toml_string(c.text), c.written) << c.what;
  }
}

// toml++ (through the configuration reader) reads every form back to the same text.
TEST(TomlString, ReadsBackToTheSameText) {
  std::vector<std::string> texts;
  for (const Case& c : CASES) texts.push_back(c.text);
  // Quote runs beside control characters, backslashes and line feeds: no run may close the string
  // early, and a leading line feed must survive.
  for (const char* extra : {"\"\"\"\"\"\x01", "''''\n\x01", "\"\"\"\"\"\n\\", "\n", "\nstarts with a line feed",
                            "\"\"\"''\\", "''\\", "'", "\"", "\\", "''\"\"\\\n\"\"\"\"\"\"\"\\"})
    texts.emplace_back(extra);
  for (const std::string& text : texts) {
    const std::string doc = "name = " + toml_string(text) + "\n";
    auto config = parse_config(doc);
    ASSERT_TRUE(config.has_value()) << doc << config.error().display();
    EXPECT_EQ(config->name, text) << doc;
  }
}

}  // namespace
}  // namespace corvane::settings
