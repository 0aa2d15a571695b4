/*
 * Tests the line-based parser that turns the guide's Markdown into blocks, and the one-line text
 * form of a block. Parser results are compared through that text form, so a change to its format
 * breaks both groups of tests. A block stays open over several lines until a blank line, a closing
 * fence or a line that does not belong to it; such a line is then read again as the start of
 * something new. Helpers for list markers, item texts and table rows are also tested on single
 * lines.
 */
#include "docs/parse_docs.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docs/search_form.hpp"

namespace corvane::settings {
namespace {

// The blocks as their searchable forms: kind, fields and exact texts in one line each.
std::vector<std::string> forms(const std::vector<DocBlock>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(searchable_form(b));
  return out;
}

// One parser case: a label for failure messages, the input, and the expected blocks in text form.
// An empty list means the input gives no blocks.
struct Case {
  const char* what;
  std::string text;
  std::vector<std::string> blocks;
};

// One table for every rule of the parser, in the order the rules are tried.
const std::vector<Case> CASES = {
    // Lines.
    {"empty text", "", {}},
    {"last line without line feed", "one\ntwo", {R"(Para("one two"))"}},
    {"CRLF line ends", "one\r\ntwo\r\n\r\nthree\r\n", {R"(Para("one two"))", R"(Para("three"))"}},
    {"blank line separates paragraphs", "a\n\nb", {R"(Para("a"))", R"(Para("b"))"}},
    {"paragraph lines trimmed and joined", "  a  \n\tb\u00A0\n", {R"(Para("a b"))"}},
    {"white-space-only line ends a paragraph", "a\n \t\u3000\nb", {R"(Para("a"))", R"(Para("b"))"}},

    // 1. Code fences, tested before everything else.
    {"fence with language, lines kept as they are",
     "text\n```toml\n  indented  \n# not a heading\n\n| not | a table |\n```\nafter",
     {R"(Para("text"))", R"(Code("  indented  \n# not a heading\n\n| not | a table |"))", R"(Para("after"))"}},
    {"indented closing fence closes, text after it ignored", "```\nx\n   ```rest\ny", {R"(Code("x"))", R"(Para("y"))"}},
    {"fence never closed takes every remaining line", "```\na\n\nb  ", {R"(Code("a\n\nb  "))"}},
    {"empty fenced block", "```\n```", {R"(Code(""))"}},
    {"indented fence outside a block is paragraph text", "  ```x\ny", {R"(Para("```x y"))"}},
    {"CRLF inside a code block", "```\r\na\r\n```", {R"(Code("a"))"}},
    {"carriage return without a line feed stays", "```\na\r", {R"(Code("a\r"))"}},

    // 2. Headings.
    {"heading levels",
     "# One\n## Two\n###Three   \n#### Four ####",
     {R"(Heading(1, "One"))", R"(Heading(2, "Two"))", R"(Heading(3, "Three"))", R"(Heading(4, "Four ####"))"}},
    {"lone hash and only hashes", "#\n###", {R"(Heading(1, ""))", R"(Heading(3, ""))"}},
    {"heading ends the open paragraph", "para\n## Next", {R"(Para("para"))", R"(Heading(2, "Next"))"}},
    {"indented hash is paragraph text", " # not", {R"(Para("# not"))"}},

    // 4. Quotes.
    {"quote keeps its own leading white space", ">  tip  \n> next", {R"(Quote(" tip"))", R"(Quote("next"))"}},
    {"quote ends the paragraph", "a\n> q", {R"(Para("a"))", R"(Quote("q"))"}},
    {"'>' without a space, or alone, is paragraph text", ">no\n>", {R"(Para(">no >"))"}},

    // 5. Lists.
    {"mixed markers form one unordered list", "- a\n1. b\n* c", {R"(List(false, ["a", "b", "c"]))"}},
    {"ordered when the first item is numbered", "1. a\n- b", {R"(List(true, ["a", "b"]))"}},
    {"number marker: digits then '. '", "10. ten\n3. three", {R"(List(true, ["ten", "three"]))"}},
    {"digits without the space, or with ')', are paragraph text", "1.x\n2) y", {R"(Para("1.x 2) y"))"}},
    {"two-space continuation joins the last item", "- a\n  more  \n- b", {R"(List(false, ["a more", "b"]))"}},
    {"nested item joins its parent item", "- a\n  - inner", {R"(List(false, ["a - inner"]))"}},
    {"a tab does not continue an item", "- a\n\tword", {R"(List(false, ["a"]))", R"(Para("word"))"}},
    {"blank line ends the list", "- a\n\n- b", {R"(List(false, ["a"]))", R"(List(false, ["b"]))"}},
    {"list ends the paragraph and the next line stays",
     "p\n- a\nq",
     {R"(Para("p"))", R"(List(false, ["a"]))", R"(Para("q"))"}},
    {"indented marker outside a list is paragraph text", "  - a", {R"(Para("- a"))"}},
    {"item text trimmed", "-    spaced   \n7.  seven", {R"(List(false, ["spaced", "seven"]))"}},

    // 6. Tables.
    {"header, separator, data row", "| A | B |\n|---|:-:|\n| 1 | 2 |", {R"(Table([["A", "B"], ["1", "2"]]))"}},
    {"first line is a row even when it looks like a separator", "|---|\n|x|", {R"(Table([["---"], ["x"]]))"}},
    {"two pipes give one empty cell; inner empty cells stay", "||\n|a||b|", {R"(Table([[""], ["a", "", "b"]]))"}},
    {"indented continuation line", "|a|\n   |b|", {R"(Table([["a"], ["b"]]))"}},
    {"blank line ends the table", "|a|\n\n|b|", {R"(Table([["a"]]))", R"(Table([["b"]]))"}},
    {"separator row with a tab is a data row", "|a|\n|-\t-|", {R"(Table([["a"], ["-\t-"]]))"}},
    {"non-pipe line ends the table and is read again", "|a|\ntext", {R"(Table([["a"]]))", R"(Para("text"))"}},
    {"indented pipe outside a table is paragraph text", "  |a|", {R"(Para("|a|"))"}},
    {"table ends the paragraph", "p\n|a|", {R"(Para("p"))", R"(Table([["a"]]))"}},
};

// Whole vectors are compared, so a missing, extra or misplaced block fails too. Which rule wins
// depends on what is open: `# not a heading` inside a fence stays code, and `  - inner` after `-
// a` joins that item, while an indented marker with no open list is paragraph text. The first item
// alone decides whether a list is ordered, so `1. a` followed by `- b` gives one ordered list.
TEST(ParseDocs, BlocksFromEveryRuleInOrder) {
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(forms(parse_docs(c.text)), c.blocks);
  }
}

TEST(ParseDocs, LineHelpers) {
  struct Prefix {
    std::string line;
    std::optional<std::size_t> length;
  };
  // The length covers digits, dot and one space, in bytes: `42. a` gives 4, the offset of the
  // text. An empty value means the line is no numbered item. Only ASCII digits count, so the
  // Arabic-Indic one is refused, and so is a marker without its space.
  for (const auto& p : std::vector<Prefix>{{"1. a", 3},
                                           {"42. a", 4},
                                           {"1.", {}},
                                           {"1.a", {}},
                                           {"a1. b", {}},
                                           {". a", {}},
                                           {"1) a", {}},
                                           {"\u0661. a", {}}}) {
    SCOPED_TRACE(p.line);
    EXPECT_EQ(ordered_list_prefix(p.line), p.length);
  }

  struct Item {
    std::string line, text;
  };
  // The marker goes first, then white space on both sides, including Unicode spaces such as the em
  // space after `b`. A marker with nothing behind it gives an empty text. The bullet sign takes
  // three bytes in UTF-8 and must be removed whole, or the text would start with broken bytes.
  for (const auto& i : std::vector<Item>{{"- a ", "a"}, {"12.  b\u2003", "b"}, {"* ", ""}, {"\u2022 x", "x"}}) {
    SCOPED_TRACE(i.line);
    EXPECT_EQ(list_item_text(i.line), i.text);
  }

  struct Row {
    std::string line;
    std::vector<std::string> cells;
  };
  // Runs of pipes at either end are dropped, so `|||a|||` is one cell, but an empty cell between
  // two others is kept to hold the columns in place. Outer pipes are optional here. A lone pipe
  // still gives one empty cell, never an empty row.
  for (const auto& r : std::vector<Row>{{" | a | b | ", {"a", "b"}},
                                        {"|||a|||", {"a"}},
                                        {"|", {""}},
                                        {"a|b", {"a", "b"}},
                                        {"| a |  | b", {"a", "", "b"}}}) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(split_table_row(r.line), r.cells);
  }
}

// Quotes and backslashes are escaped, and line feed, carriage return and tab get their short
// forms.
TEST(SearchableForm, WritesKindFieldsAndEscapes) {
  struct Form {
    DocBlock block;
    std::string form;
  };
  const std::vector<Form> cases = {
      {doc::Heading{2, "Quick start"}, R"(Heading(2, "Quick start"))"},
      {doc::List{false, {"a", "b"}}, R"(List(false, ["a", "b"]))"},
      {doc::List{true, {}}, R"(List(true, []))"},
      {doc::Table{}, R"(Table([]))"},
      {doc::Table{{{}, {"x"}}}, R"(Table([[], ["x"]]))"},
      {doc::Quote{"say \"hi\" C:\\x"}, R"(Quote("say \"hi\" C:\\x"))"},
      {doc::Code{"a\nb\r\tc"}, R"(Code("a\nb\r\tc"))"},
      {doc::Para{std::string("nul\0 esc\x1b del\x7f c1\u0085 ok\u00e9'", 25)},
       R"(Para("nul\u{0} esc\u{1b} del\u{7f} c1\u{85} ok)"
       "\u00e9"
       R"('"))"},
  };
  for (const auto& c : cases) {
    // The expected form doubles as the label of the case.
    SCOPED_TRACE(c.form);
    EXPECT_EQ(searchable_form(c.block), c.form);
  }
}

}  // namespace
}  // namespace corvane::settings
