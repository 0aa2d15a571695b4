/*
 * A single left-to-right scan gathers plain characters and emits them as a run when a mark or the
 * end is reached.
 */
#include "docs/inline_runs.hpp"

namespace corvane::settings {

std::vector<InlineRun> split_inline_runs(std::string_view text) {
  std::vector<InlineRun> runs;
  bool bold = false, italic = false;
  std::string plain;
  const auto flush = [&] {
    if (plain.empty()) return;
    runs.push_back({std::move(plain), false, bold, italic});
    // A moved-from string has unspecified content, so it is emptied before reuse.
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Tested before the single '*', otherwise "**" would toggle italic twice.
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      flush();
      bold = !bold;
      i += 2;
    } else if (c == '*') {
      flush();
      italic = !italic;
      ++i;
    } else if (c == '`') {
      flush();
      const std::size_t close = text.find('`', i + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      // For "`ab`" close is 3 and the run is the 2 characters from index 1; for "``" end equals i
      // + 1, so nothing is added.
      if (end > i + 1) runs.push_back({std::string(text.substr(i + 1, end - i - 1)), true, false, false});
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      plain += c;
      ++i;
    }
  }
  flush();
  return runs;
}

}  // namespace corvane::settings
