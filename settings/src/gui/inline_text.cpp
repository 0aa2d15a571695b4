/*
 * Splits marked text into runs, wraps the runs into lines of placed pieces and paints each visible
 * piece straight into the window's draw list. run_font picks the face for measuring and for
 * drawing alike, so the widths used for wrapping match what is painted. Painting does not move
 * ImGui's cursor; a single Dummy at the end reserves the room for all lines.
 */
#include "gui/inline_text.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "docs/inline_runs.hpp"
#include "docs/wrap_runs.hpp"
#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/shown_text.hpp"
#include "gui/widget_registry.hpp"

namespace corvane::settings::ui {
namespace {

ImFont* run_font(const InlineRun& run, float size) {
  // Code is tested first, so a run that is both code and bold still gets the monospace face.
  if (run.code) return font(Face::Mono, size - 1);
  if (run.bold) return font(Face::Bold, size);  // no bold oblique face: bold wins
  if (run.italic) return font(Face::Italic, size);
  return font(Face::Regular, size);
}

std::string_view run_style(const InlineRun& run) {
  if (run.code) return "code";
  if (run.bold && run.italic) return "bold italic";
  if (run.bold) return "bold";
  if (run.italic) return "italic";
  return {};
}

float pixel_size(const ImFont* f) { return f->FontSize * ImGui::GetIO().FontGlobalScale; }

// Pieces are measured and drawn as shown_text.hpp draws a sentence of the program:
// right-to-left letters in them read from the right, Arabic letters joined.
MeasureText measure_in_fonts(float size) {
  // `size` is captured by value because the returned function is called after measure_in_fonts has
  // ended.
  return [size](const InlineRun& run, std::string_view t) {
    ImFont* f = run_font(run, size);
    return shown_width(f, pixel_size(f), t, BaseDirection::LeftToRight);
  };
}

}  // namespace

float inline_line_height(float size) { return std::round(size * 1.45f); }

InlineExtent measure_inline(const std::vector<InlineRun>& runs, float size) {
  return inline_extent(runs, measure_in_fonts(size));
}

void inline_text(std::string_view text, float size, ImU32 colour) {
  const std::vector<InlineRun> runs = split_inline_runs(text);
  // Kept at 1 or more so that wrapping never gets a zero or negative width.
  const float max_width = std::max(1.0f, available_width());
  const MeasureText measure = measure_in_fonts(size);
  const std::vector<WrappedLine> lines = wrap_inline_runs(runs, max_width, measure);

  const float line = inline_line_height(size);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float clip_top = dl->GetClipRectMin().y, clip_bottom = dl->GetClipRectMax().y;
  float widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float top = at.y + static_cast<float>(i) * line;
    widest = std::max(widest, lines[i].width);
    // `widest` is updated before this skip, so the item keeps its size whatever part is scrolled
    // into view.
    if (top > clip_bottom || top + line < clip_top) continue;  // outside the visible part
    for (const PlacedPiece& piece : lines[i].pieces) {
      const InlineRun& run = runs[piece.run];
      ImFont* f = run_font(run, size);
      const float h = pixel_size(f);
      // Centres the glyph box in the line: in a line of 20, a height of 14 starts 3 below the top
      // and one of 13 starts 3.5 below.
      const ImVec2 p(at.x + piece.x, top + (line - h) / 2);
      const ShownText drawn(f, h, piece.text, FLT_MAX, BaseDirection::LeftToRight);
      if (run.code) {
        // The ground ends with the last character, not with spaces that end the line.
        const std::string_view inked(drawn.begin(), drawn.view().find_last_not_of(' ') + 1);
        const float width = f->CalcTextSizeA(h, FLT_MAX, 0, inked.data(), inked.data() + inked.size()).x;
        dl->AddRectFilled(ImVec2(p.x - 2, top + 1), ImVec2(p.x + width + 2, top + line - 1), color::faint, 3);
      }
      const ImU32 ink = run.code || run.bold ? color::text : colour;
      dl->AddText(f, h, p, ink, drawn.begin(), drawn.end());
      note_drawn_text(piece.text, run_style(run), p.x, top, p.x + piece.width, top + line);
    }
  }
  // Empty text still takes the height of one line.
  ImGui::Dummy(ImVec2(widest, line * static_cast<float>(std::max<std::size_t>(1, lines.size()))));
}

}  // namespace corvane::settings::ui
