#include "docs/wrap_runs.hpp"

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
        if (!words.back().spaces.empty()) words.emplace_back();
        words.back().parts.push_back({r, text.substr(i, j - i)});
      }
      i = j;
    }
  }
  return words;
}

class LineBuilder {
 public:
  LineBuilder(const std::vector<InlineRun>& runs, float max_width, const MeasureText& measure)
      : runs_(runs), max_width_(max_width), measure_(measure) {}

  float width_of(const Fragment& f) const { return measure_(runs_[f.run], f.text); }

  void add_word(const Word& w) {
    float width = 0;
    for (const auto& p : w.parts) width += width_of(p);
    if (!empty() && x_ + width > max_width_) new_line();
    if (width > max_width_) {
      for (const auto& p : w.parts) add_broken(p);
    } else {
      for (const auto& p : w.parts) place(p, width_of(p));
    }
    if (!empty())
      for (const auto& s : w.spaces) place(s, width_of(s), true);
    if (w.line_break) new_line();
  }

  std::vector<WrappedLine> finish() {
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
    if (!line.pieces.empty() && line.pieces.back().run == f.run) {
      line.pieces.back().text += f.text;
      line.pieces.back().width += width;
    } else {
      line.pieces.push_back({f.run, std::string(f.text), x_, width});
    }
    x_ += width;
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
        const float w = width_of({f.run, f.text.substr(start, next - start)});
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

std::vector<WrappedLine> wrap_inline_runs(const std::vector<InlineRun>& runs, float max_width,
                                          const MeasureText& measure) {
  LineBuilder builder(runs, max_width, measure);
  for (const auto& w : split_words(runs)) builder.add_word(w);
  return builder.finish();
}

}  // namespace corvane::settings
