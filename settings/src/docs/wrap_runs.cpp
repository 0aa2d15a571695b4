/*
 * Lays styled text out in lines, with widths supplied by a callback. Runs are first split into
 * words, each with the spaces after it and a mark for a line feed; a word may span runs, and its
 * fragments remember their run. LineBuilder takes the words in order, with the current line last
 * in its list and x_ as the position reached on it. The extent calculation uses the same words and
 * measures the same fragments, so its widths match the wrapping.
 */
#include "docs/wrap_runs.hpp"

#include <algorithm>

#include "corvane/proto/utf8.hpp"

namespace corvane::settings {
namespace {

struct Fragment {
  std::size_t run;
  std::string_view text;
};

// A word (fragments of one or more runs without a space between) and the spaces after it.
struct Word {
  std::vector<Fragment> parts;
  std::vector<Fragment> spaces;
  bool line_break = false;  // a line feed follows the spaces
};

std::vector<Word> split_words(const std::vector<InlineRun>& runs) {
  // One word always exists, so back() is valid. A text ending in a line feed leaves a last word
  // without parts.
  std::vector<Word> words(1);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string_view text = runs[r].text;
    std::size_t i = 0;
    while (i < text.size()) {
      const bool space = text[i] == ' ';
      if (text[i] == '\n') {
        words.back().line_break = true;
        words.emplace_back();
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < text.size() && text[j] != '\n' && (text[j] == ' ') == space) ++j;
      if (space) {
        words.back().spaces.push_back({r, text.substr(i, j - i)});
      } else {
        // Text after spaces starts a new word. A run boundary alone does not, so "bold" and a ","
        // in the next run stay one word.
        if (!words.back().spaces.empty()) words.emplace_back();
        words.back().parts.push_back({r, text.substr(i, j - i)});
      }
      i = j;
    }
  }
  return words;
}

// A word's fragments cut after every '/' and '\\': the pieces a path may be broken into.
std::vector<std::vector<Fragment>> split_after_separators(const std::vector<Fragment>& parts) {
  std::vector<std::vector<Fragment>> pieces(1);
  for (const Fragment& f : parts) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < f.text.size(); ++i) {
      if (f.text[i] != '/' && f.text[i] != '\\') continue;
      pieces.back().push_back({f.run, f.text.substr(start, i + 1 - start)});
      pieces.emplace_back();
      start = i + 1;
    }
    if (start < f.text.size()) pieces.back().push_back({f.run, f.text.substr(start)});
  }
  // "usr/bin/" gives "usr/" and "bin/"; the empty piece opened after the last separator is
  // dropped.
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// Holds references to the runs and the measuring function, so both must outlive it. `finish` moves
// the lines out and ends its use.
class LineBuilder {
 public:
  LineBuilder(const std::vector<InlineRun>& runs, float max_width, const MeasureText& measure)
      : runs_(runs), max_width_(max_width), measure_(measure) {}

  float width_of(const Fragment& f) const { return measure_(runs_[f.run], f.text); }

  void add_word(const Word& w) {
    float width = 0;
    for (const auto& p : w.parts) width += width_of(p);
    // The spaces after the previous word are already counted in x_. At width 10 and one unit per
    // character, "hello world" needs 6 + 5 = 11, so "world" starts a new line.
    if (!empty() && x_ + width > max_width_) new_line();
    if (width > max_width_) {
      // Too wide for any line: broken after its path separators, and only a piece
      // still too wide between characters.
      for (const auto& piece : split_after_separators(w.parts)) {
        float piece_width = 0;
        for (const auto& p : piece) piece_width += width_of(p);
        // At width 10, "settings/src/docs" puts "settings/" (9) on one line and "src/docs" (8) on
        // the next, since 9 + 4 is too much.
        if (!empty() && x_ + piece_width > max_width_) new_line();
        if (piece_width > max_width_) {
          for (const auto& p : piece) add_broken(p);
        } else {
          for (const auto& p : piece) place(p, width_of(p));
        }
      }
    } else {
      for (const auto& p : w.parts) place(p, width_of(p));
    }
    // Spaces may run past max_width without forcing a break. A line without pieces takes none,
    // which drops leading spaces.
    if (!empty())
      for (const auto& s : w.spaces) place(s, width_of(s), true);
    if (w.line_break) new_line();
  }

  std::vector<WrappedLine> finish() {
    // Input that placed nothing and broke no line yields no lines; blank lines made by line feeds
    // are kept.
    if (lines_.size() == 1 && lines_[0].pieces.empty()) return {};
    return std::move(lines_);
  }

 private:
  bool empty() const { return lines_.back().pieces.empty(); }

  void new_line() {
    lines_.emplace_back();
    x_ = 0;
  }

  void place(const Fragment& f, float width, bool space = false) {
    auto& line = lines_.back();
    // The joined piece keeps the x of its first fragment and adds up the widths.
    if (!line.pieces.empty() && line.pieces.back().run == f.run) {
      line.pieces.back().text += f.text;
      line.pieces.back().width += width;
    } else {
      line.pieces.push_back({f.run, std::string(f.text), x_, width});
    }
    x_ += width;
    // Trailing spaces move x_ but not the line's width; placing another word takes them in.
    if (!space) line.width = x_;
  }

  // A fragment of a word too wide for any line, placed character by character.
  void add_broken(const Fragment& f) {
    std::size_t start = 0;
    while (start < f.text.size()) {
      std::size_t end = start;
      float width = 0;
      while (end < f.text.size()) {
        const std::size_t next = end + utf8::decode(f.text, end).length;
        // Measured from `start` each time rather than summed by character, so the width is that of
        // the text as one string.
        const float w = width_of({f.run, f.text.substr(start, next - start)});
        // On an empty line the first character is taken even if too wide; otherwise the loop would
        // never advance.
        if (x_ + w > max_width_ && (end > start || !empty())) break;
        end = next;
        width = w;
      }
      if (end == start) {
        new_line();
        continue;
      }
      place({f.run, f.text.substr(start, end - start)}, width);
      start = end;
      if (start < f.text.size()) new_line();
    }
  }

  const std::vector<InlineRun>& runs_;
  float max_width_;
  const MeasureText& measure_;
  std::vector<WrappedLine> lines_ = std::vector<WrappedLine>(1);
  float x_ = 0;
};

}  // namespace

InlineExtent inline_extent(const std::vector<InlineRun>& runs, const MeasureText& measure) {
  InlineExtent extent;
  float line = 0;
  for (const auto& w : split_words(runs)) {
    float word = 0;
    for (const auto& p : w.parts) word += measure(runs[p.run], p.text);
    extent.widest_word = std::max(extent.widest_word, word);
    line += word;
    // Taken before the spaces are added, so spaces at a line's end do not count.
    extent.one_line = std::max(extent.one_line, line);
    for (const auto& sp : w.spaces) line += measure(runs[sp.run], sp.text);
    if (w.line_break) line = 0;
  }
  return extent;
}

std::vector<WrappedLine> wrap_inline_runs(const std::vector<InlineRun>& runs, float max_width,
                                          const MeasureText& measure) {
  LineBuilder builder(runs, max_width, measure);
  for (const auto& w : split_words(runs)) builder.add_word(w);
  return builder.finish();
}

}  // namespace corvane::settings
