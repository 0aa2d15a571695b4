/*
 * Turns Markdown text into a list of blocks in one forward pass. The parser takes a line, and its
 * first characters decide whether it starts a block or joins the paragraph being gathered. Blocks
 * of several lines read on from the same line reader, so they must leave it at the first line they
 * do not own. One helper both recognizes number markers and measures them for cutting, so the two
 * uses agree.
 */
#include "docs/parse_docs.hpp"

#include <algorithm>
#include <utility>

#include "corvane/core/text_lines.hpp"
#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_blank(std::string_view s) { return utf8::trim_white_space(s).empty(); }

bool is_list_line(std::string_view l) {
  return starts_with(l, "- ") || starts_with(l, "* ") || ordered_list_prefix(l).has_value();
}

bool is_fence(std::string_view s) { return starts_with(s, "```"); }

// The lines of the text, read one by one with a look at the next.
class Lines {
 public:
  explicit Lines(std::string_view text) : lines_(split_lines(text)) {}

  std::optional<std::string_view> peek() const {
    if (next_ >= lines_.size()) return std::nullopt;
    return lines_[next_];
  }
  std::optional<std::string_view> next() {
    auto line = peek();
    if (line) ++next_;
    return line;
  }

 private:
  // Views into the parsed text, which must outlive the parser.
  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lines_(text) {}

  std::vector<DocBlock> run() {
    while (auto raw = lines_.next()) take(*raw);
    end_paragraph();
    return std::move(blocks_);
  }

 private:
  void take(std::string_view raw) {
    // With the end trimmed first, a lone '-' or '>' has no space after it and so counts as
    // paragraph text.
    const std::string_view l = utf8::trim_end_white_space(raw);
    if (is_fence(l)) return code_block();
    if (starts_with(l, "#")) return heading(l);
    if (l.empty()) return end_paragraph();
    if (starts_with(l, "> ")) {
      end_paragraph();
      blocks_.emplace_back(doc::Quote{std::string(l.substr(2))});
      return;
    }
    if (is_list_line(l)) return list(l);
    if (starts_with(l, "|")) return table(l);
    paragraph_.emplace_back(utf8::trim_white_space(l));
  }

  // Called before any other block is added, which keeps the gathered paragraph ahead of it in
  // document order. With nothing gathered, no block is added.
  void end_paragraph() {
    if (paragraph_.empty()) return;
    std::string text;
    for (std::size_t i = 0; i < paragraph_.size(); ++i) {
      if (i > 0) text += ' ';
      text += paragraph_[i];
    }
    blocks_.emplace_back(doc::Para{std::move(text)});
    paragraph_.clear();
  }

  void code_block() {
    end_paragraph();
    std::string text;
    // A flag rather than a test for empty text: a code block whose first line is blank must keep
    // that line's line feed.
    bool first = true;
    // Raw lines keep their indentation and trailing spaces. Without a closing fence, the rest of
    // the text becomes code.
    while (auto raw = lines_.next()) {
      if (is_fence(utf8::trim_start_white_space(*raw))) break;
      if (!first) text += '\n';
      text += *raw;
      first = false;
    }
    blocks_.emplace_back(doc::Code{std::move(text)});
  }

  void heading(std::string_view l) {
    end_paragraph();
    // A line of nothing but '#' gives npos, cut here to the length so that substr stays in range
    // and the text is empty. For "## Quick start" the count is 2.
    const std::size_t hashes = std::min(l.find_first_not_of('#'), l.size());
    const auto level = static_cast<std::uint8_t>(std::min<std::size_t>(hashes, 255));
    blocks_.emplace_back(doc::Heading{level, std::string(utf8::trim_white_space(l.substr(hashes)))});
  }

  void list(std::string_view l) {
    end_paragraph();
    // The first line alone decides whether the list is ordered; later markers of either kind add
    // items to it.
    doc::List list{ordered_list_prefix(l).has_value(), {list_item_text(l)}};
    while (auto raw = lines_.peek()) {
      const std::string_view n = utf8::trim_end_white_space(*raw);
      if (is_list_line(n)) {
        list.items.push_back(list_item_text(n));
      } else if (starts_with(n, "  ") && !is_blank(n)) {
        // An indented line continues the last item, even one like "  - nested", since markers
        // count only at the very start of a line.
        list.items.back() += ' ';
        list.items.back() += utf8::trim_white_space(n);
      } else {
        break;
      }
      lines_.next();
    }
    blocks_.emplace_back(std::move(list));
  }

  void table(std::string_view l) {
    end_paragraph();
    doc::Table table{{split_table_row(l)}};
    while (auto m = lines_.peek()) {
      const std::string_view rest = utf8::trim_start_white_space(*m);
      if (rest.empty() || rest.front() != '|') break;
      lines_.next();
      // Matches the rule under a header, such as "|---|:-:|", and also a row whose cells hold only
      // spaces. The table's first line is not tested.
      const bool separator = m->find_first_not_of(" -:|") == std::string_view::npos;
      if (!separator) table.rows.push_back(split_table_row(*m));
    }
    blocks_.emplace_back(std::move(table));
  }

  Lines lines_;
  std::vector<DocBlock> blocks_;
  std::vector<std::string> paragraph_;
};

}  // namespace

std::vector<DocBlock> parse_docs(std::string_view text) { return Parser(text).run(); }

std::optional<std::size_t> ordered_list_prefix(std::string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // "12. Save" has two digits and gives 4; "12.5" and a bare "12." are no markers.
  if (digits == 0 || line.substr(digits, 2) != ". ") return std::nullopt;
  return digits + 2;
}

std::string list_item_text(std::string_view line) {
  std::size_t skip = 0;
  if (auto marker = ordered_list_prefix(line)) {
    skip = *marker;
  } else {
    // The bullet and its space: two characters.
    for (int i = 0; i < 2 && skip < line.size(); ++i) skip += utf8::decode(line, skip).length;
  }
  return std::string(utf8::trim_white_space(line.substr(skip)));
}

std::vector<std::string> split_table_row(std::string_view line) {
  // Only the outer bars go; an empty cell between two bars stays, so "| a || b |" gives "a", ""
  // and "b".
  std::string_view rest = utf8::trim_white_space(line);
  while (!rest.empty() && rest.front() == '|') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '|') rest.remove_suffix(1);
  std::vector<std::string> cells;
  while (true) {
    const std::size_t bar = rest.find('|');
    cells.emplace_back(utf8::trim_white_space(rest.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return cells;
}

}  // namespace corvane::settings
