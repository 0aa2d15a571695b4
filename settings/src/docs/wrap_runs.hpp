// Word wrapping of inline runs for a label of limited width: the lines of a styled text
// and where each piece goes, measured by the caller's fonts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "docs/inline_runs.hpp"

namespace corvane::settings {

// A piece of one run placed on a line.
struct PlacedPiece {
  std::size_t run = 0;  // index into the runs
  std::string text;
  float x = 0;  // from the line's left edge
  float width = 0;

  bool operator==(const PlacedPiece&) const = default;
};

struct WrappedLine {
  std::vector<PlacedPiece> pieces;
  float width = 0;  // up to the end of its last non-space character

  bool operator==(const WrappedLine&) const = default;
};

// The width of `text` drawn in the style of `run`.
using MeasureText = std::function<float(const InlineRun& run, std::string_view text)>;

// Breaks the runs into lines no wider than `max_width`: at spaces, with a word kept
// whole across runs ("**bold**," stays together), spaces at a line's start dropped, a
// line feed forcing a break, and a word wider than a line broken after its path
// separators ('/' and '\\'), a piece still wider between characters.
// Neighbouring pieces of one run on a line are joined.
std::vector<WrappedLine> wrap_inline_runs(const std::vector<InlineRun>& runs, float max_width,
                                          const MeasureText& measure);

// How wide the runs are: their widest word (the least width that breaks no word) and
// their widest line when only line feeds break them.
struct InlineExtent {
  float widest_word = 0;
  float one_line = 0;
};
InlineExtent inline_extent(const std::vector<InlineRun>& runs, const MeasureText& measure);

}  // namespace corvane::settings
