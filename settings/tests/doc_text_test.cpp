// The text pieces under the Documentation page: inline runs, Unicode lower-casing and
// the search over blocks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docs/doc_outline.hpp"
#include "docs/doc_search.hpp"
#include "docs/inline_runs.hpp"
#include "docs/parse_docs.hpp"
#include "docs/unicode_lower.hpp"

namespace corvane::settings {
namespace {

InlineRun plain(std::string t, bool bold = false, bool italic = false) { return {std::move(t), false, bold, italic}; }
InlineRun code(std::string t) { return {std::move(t), true, false, false}; }

TEST(InlineRuns, SplitsBoldItalicAndCode) {
  struct Case {
    std::string text;
    std::vector<InlineRun> runs;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"plain text", {plain("plain text")}},
      {"a **b** c", {plain("a "), plain("b", true), plain(" c")}},
      {"a *b* c", {plain("a "), plain("b", false, true), plain(" c")}},
      {"**bold *both* bold**", {plain("bold ", true), plain("both", true, true), plain(" bold", true)}},
      {"run `corvane send` now", {plain("run "), code("corvane send"), plain(" now")}},
      // Code keeps asterisks and ignores, but does not change, the bold state.
      {"**x `a*b**c` y**", {plain("x ", true), code("a*b**c"), plain(" y", true)}},
      {"empty `` code", {plain("empty "), plain(" code")}},
      // Unmatched marks style the rest of the text.
      {"a **rest", {plain("a "), plain("rest", true)}},
      {"a `rest *x*", {plain("a "), code("rest *x*")}},
      {"end*", {plain("end")}},
      {"*", {}},
      {"***x***", {plain("x", true, true)}},
      {"Ж **ß** ✓", {plain("Ж "), plain("ß", true), plain(" ✓")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_inline_runs(c.text), c.runs);
  }
}

TEST(UnicodeLower, FullMappingsFromTheUnicodeData) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"ASCII Text 123", "ascii text 123"},
      {"ÄÖÜ ÀÉÎ Ÿ", "äöü àéî ÿ"},
      {"ПРИВЕТ Мир ЁЖИК", "привет мир ёжик"},
      {"ΑΒΓ ΔΕΖ Ω", "αβγ δεζ ω"},
      // Sharp s stays; capital sharp s becomes it.
      {"Straße STRAẞE", "straße straße"},
      // Capital I with dot above lowers to two characters.
      {"İSTANBUL", "i\u0307stanbul"},
      // Final sigma at the end of a word, also before punctuation; small sigma inside.
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ.", "οδος."},
      {"ΣΑΣ ΣΟΦΟΣ", "σας σοφος"},
      {"Σ", "σ"},
      {"ΑΣ\u0301Β", "ασ\u0301β"},
      // Title-case digraph, fullwidth, Armenian, Deseret (four bytes).
      {"ǅ ＡＢＣ Ա 𐐀", "ǆ ａｂｃ ա 𐐨"},
      // Characters without a lower case, and ill-formed bytes, are kept.
      {"日本 ✓ 😀 \xFF", "日本 ✓ 😀 \xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(to_lower_unicode(c.in), c.out);
  }
}

TEST(DocSearch, MatchesTheLoweredSearchableForm) {
  const auto blocks = parse_docs(
      "# Titel\n"                      // 0
      "Übergröße ПРИВЕТ path C:\\x\n"  // 1
      "\n"
      "1. one\n"  // 2
      "- bullet\n"
      "\n"
      "- apple\n"  // 3
      "\n"
      "## Straße\n"    // 4
      "| A | B |\n");  // 5
  struct Case {
    std::string query;
    std::vector<bool> flags;
  };
  const std::vector<Case> cases = {
      {"", {false, false, false, false, false, false}},
      {"heading", {true, false, false, false, true, false}},
      {"true", {false, false, true, false, false, false}},
      {"ÜBERGRÖSSE", {false, false, false, false, false, false}},
      {"ÜBERGRÖẞE", {false, true, false, false, false, false}},
      {"привет", {false, true, false, false, false, false}},
      {"STRASSE", {false, false, false, false, false, false}},
      {"STRAẞE", {false, false, false, false, true, false}},
      // The form as a whole: quotes, brackets and escaped backslashes.
      {"[\"a\", \"b\"]", {false, false, false, false, false, true}},
      {"c:\\\\x", {false, true, false, false, false, false}},
      {"Heading(2, \"s", {false, false, false, false, true, false}},
      {"e", {true, true, true, true, true, true}},
      {"zzz", {false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(doc_match_flags(blocks, c.query), c.flags);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < c.flags.size() && !first; ++i)
      if (c.flags[i]) first = i;
    EXPECT_EQ(first_doc_match(blocks, c.query), first);
  }
}

TEST(DocSearch, ScrollRequestFromTheSearchField) {
  const auto blocks = parse_docs("# A\ntext\n## B\nmore\n");
  std::optional<std::size_t> scroll = 3;
  search_docs(blocks, "", scroll);  // empty: keeps the pending request
  EXPECT_EQ(scroll, 3u);
  search_docs(blocks, "MORE", scroll);
  EXPECT_EQ(scroll, 3u);
  search_docs(blocks, "heading", scroll);
  EXPECT_EQ(scroll, 0u);
  search_docs(blocks, "nowhere", scroll);  // no match: cleared
  EXPECT_EQ(scroll, std::nullopt);
}

TEST(DocOutline, ListsLevelTwoHeadingsOnly) {
  const auto blocks = parse_docs("# Title\n## One\ntext\n### Sub\n## Two\n");
  EXPECT_EQ(doc_outline(blocks), (std::vector<OutlineEntry>{{1, "One"}, {4, "Two"}}));
}

}  // namespace
}  // namespace corvane::settings
