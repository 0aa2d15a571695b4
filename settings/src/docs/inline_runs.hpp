// The inline marks of a documentation text: "**" toggles bold, a single '*' toggles
// italic, and backquotes enclose a code span. The page draws each run in its own style.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings {

struct InlineRun {
  std::string text;   // never empty
  bool code = false;  // monospace at size - 1 on the code background; never bold or italic
  bool bold = false;  // the bold face in the heading colour, whatever the text colour
  bool italic = false;

  bool operator==(const InlineRun&) const = default;
};

// The runs of `text` in order. Marks are consumed; an unmatched "**" or '*' styles the
// rest of the text, an unmatched backquote makes the rest a code span, and asterisks
// inside a code span are plain characters. An empty code span gives no run.
std::vector<InlineRun> split_inline_runs(std::string_view text);

}  // namespace corvane::settings
