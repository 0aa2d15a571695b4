// Wrapped text with inline marks ("**bold**", "*italic*", "`code`", see
// docs/inline_runs.hpp), laid out as one item at the cursor and wrapped at the area's
// right edge. Bold runs use the bold face in the heading colour whatever the given
// colour; code runs the monospace face one point smaller on a light ground.
#pragma once

#include <imgui.h>

#include <string_view>
#include <vector>

#include "docs/inline_runs.hpp"
#include "docs/wrap_runs.hpp"

namespace corvane::settings::ui {

void inline_text(std::string_view text, float size, ImU32 colour);

// What the runs need at `size` points in inline_text's fonts: their widest word and
// their widest line.
InlineExtent measure_inline(const std::vector<InlineRun>& runs, float size);

// The height of one line of inline_text at `size` points.
float inline_line_height(float size);

}  // namespace corvane::settings::ui
