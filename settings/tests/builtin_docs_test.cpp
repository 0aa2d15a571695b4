// The built-in guide: the structure the Documentation page, its outline and its
// search are built around, and marks that the page can draw.
#include "docs/builtin_docs.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/proto/utf8.hpp"
#include "docs/doc_outline.hpp"
#include "docs/inline_runs.hpp"
#include "docs/parse_docs.hpp"

namespace corvane::settings {
namespace {

// Every text of a block that the page draws with inline marks.
std::vector<std::string> marked_texts(const DocBlock& b) {
  if (const auto* p = std::get_if<doc::Para>(&b)) return {p->text};
  if (const auto* q = std::get_if<doc::Quote>(&b)) return {q->text};
  if (const auto* l = std::get_if<doc::List>(&b)) return l->items;
  if (const auto* t = std::get_if<doc::Table>(&b)) {
    std::vector<std::string> cells;
    for (std::size_t r = 1; r < t->rows.size(); ++r) cells.insert(cells.end(), t->rows[r].begin(), t->rows[r].end());
    return cells;
  }
  return {};
}

template <typename T>
std::vector<const T*> all_of_kind(const std::vector<DocBlock>& blocks) {
  std::vector<const T*> out;
  for (const auto& b : blocks)
    if (const auto* x = std::get_if<T>(&b)) out.push_back(x);
  return out;
}

TEST(BuiltinDocs, HeadingsInTheirOrderAndLevels) {
  const auto blocks = parse_docs(BUILTIN_DOCS);
  std::vector<std::pair<int, std::string>> headings;
  for (const auto* h : all_of_kind<doc::Heading>(blocks)) headings.emplace_back(h->level, h->text);
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "Corvane Documentation"},
      {2, "How Corvane works"},
      {2, "Quick start"},
      {2, "Pairing"},
      {2, "Screen layout"},
      {3, "Multiple monitors"},
      {2, "Locking to one computer"},
      {3, "Getting back to the server"},
      {2, "Clipboard"},
      {2, "Sending files"},
      {2, "Windows service"},
      {2, "Linux"},
      {2, "Settings"},
      {3, "General"},
      {3, "Updates"},
      {3, "System Information"},
      {2, "Where Corvane keeps its files"},
      {2, "Network and security"},
      {2, "Troubleshooting"},
      {3, "Logs and diagnostics reports"},
      {2, "Command line reference"},
  };
  EXPECT_EQ(headings, expected);
  EXPECT_EQ(doc_outline(blocks).size(), 14u);
}

TEST(BuiltinDocs, HoldsEveryKindOfBlockThePageDraws) {
  const auto blocks = parse_docs(BUILTIN_DOCS);
  std::set<std::size_t> kinds;
  for (const auto& b : blocks) kinds.insert(b.index());
  EXPECT_EQ(kinds.size(), std::variant_size_v<DocBlock>);
  EXPECT_LT(blocks.size(), 130u);

  // Quick start: five numbered steps.
  const auto lists = all_of_kind<doc::List>(blocks);
  ASSERT_FALSE(lists.empty());
  EXPECT_TRUE(lists[1]->ordered);
  EXPECT_EQ(lists[1]->items.size(), 5u);

  // The pairing tip is a one-line quote naming the server's buttons.
  const auto quotes = all_of_kind<doc::Quote>(blocks);
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_NE(quotes[0]->text.find("**Computers that tried to connect**"), std::string::npos);
  EXPECT_NE(quotes[0]->text.find("**Trust**"), std::string::npos);

  // The files table: What / Windows (service) / Linux, one row per kind of file.
  const auto tables = all_of_kind<doc::Table>(blocks);
  ASSERT_EQ(tables.size(), 1u);
  const auto& rows = tables[0]->rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"What", "Windows (service)", "Linux"}));
  std::vector<std::string> what;
  for (const auto& r : rows) {
    EXPECT_EQ(r.size(), 3u);
    what.push_back(r.front());
  }
  EXPECT_EQ(what,
            (std::vector<std::string>{"What", "Configuration", "Identity (certificate)", "Logs", "Received files"}));

  // Code blocks: the send example, the six service commands, the command line.
  const auto code = all_of_kind<doc::Code>(blocks);
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0]->text.rfind("corvane send ", 0), 0u);
  for (const char* c : {"install", "uninstall", "start", "stop", "restart", "status"})
    EXPECT_NE((code[1]->text + "\n").find(std::string("corvane service ") + c + "\n"), std::string::npos) << c;
  for (const char* c : {"corvane run ", "corvane server ", "corvane client ", "corvane fingerprint ", "corvane send ",
                        "corvane service ", "--config", "--data-dir", "--log-file"})
    EXPECT_NE(code[2]->text.find(c), std::string::npos) << c;
}

TEST(BuiltinDocs, MarksAreClosedAndItalicsNameSections) {
  EXPECT_TRUE(utf8::is_valid(BUILTIN_DOCS));
  const auto blocks = parse_docs(BUILTIN_DOCS);
  std::set<std::string> titles;
  for (const auto* h : all_of_kind<doc::Heading>(blocks)) titles.insert(h->text);

  int italics = 0;
  for (const auto& b : blocks) {
    for (const auto& text : marked_texts(b)) {
      SCOPED_TRACE(text);
      // Every mark is closed: an even number of backquotes, and a character added at
      // the end is neither bold nor italic.
      EXPECT_EQ(std::count(text.begin(), text.end(), '`') % 2, 0);
      const auto probe = split_inline_runs(text + "x");
      ASSERT_FALSE(probe.empty());
      EXPECT_FALSE(probe.back().bold || probe.back().italic || probe.back().code);
      const auto runs = split_inline_runs(text);
      for (const auto& r : runs) {
        if (!r.italic) continue;
        ++italics;
        EXPECT_FALSE(r.bold);
        EXPECT_TRUE(titles.count(r.text)) << "italic text '" << r.text << "' names no section";
      }
    }
  }
  EXPECT_EQ(italics, 3);
}

TEST(BuiltinDocs, TroubleshootingQuotesTheServersLogLine) {
  // The text the server logs when it turns an unpaired client away.
  EXPECT_NE(BUILTIN_DOCS.find("`rejected unknown client with fingerprint`"), std::string_view::npos);
  EXPECT_NE(BUILTIN_DOCS.find("\"Could not reach the server\""), std::string_view::npos);
  EXPECT_NE(BUILTIN_DOCS.find("`corvane.1.log`"), std::string_view::npos);
  EXPECT_NE(BUILTIN_DOCS.find("`CORVANE_LOG`"), std::string_view::npos);
}

}  // namespace
}  // namespace corvane::settings
