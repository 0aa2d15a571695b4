// Layout helpers over ImGui's cursor model, all in points: limiting the width that
// items may take, exact spaces, framed boxes drawn behind their content, and rows
// laid out from the right edge.
#pragma once

#include <imgui.h>

#include <optional>
#include <string_view>

namespace corvane::settings::ui {

// The width left to the right of the cursor in the current area.
float available_width();
// `width`, or less when the area has less room.
float fit_width(float width);

// Limits the area to `width` points right of the cursor's x (never wider than it
// was) for the life of the object: wrapping text, full-width widgets and nested
// areas then end there.
class ScopedWidth {
 public:
  explicit ScopedWidth(float width);
  ~ScopedWidth();
  ScopedWidth(const ScopedWidth&) = delete;
  ScopedWidth& operator=(const ScopedWidth&) = delete;

 private:
  float old_content_max_ = 0;
  float old_work_max_ = 0;
};

// `points` of space below the last item, on top of the usual item spacing.
void add_space(float points);
// Continues the current row after `points` of space (instead of the item spacing).
void same_line_gap(float points);

struct FrameStyle {
  ImU32 fill = 0;
  ImU32 border = 0;  // 0: no border
  float rounding = 0;
  ImVec2 margin{0, 0};  // inner margin, left/right and top/bottom
};

// A box drawn behind its content: begin() starts the content inside the margins and
// limits its width to the full available width minus the margins; end() paints the
// fill and border behind it and lays out the whole box as one item.
class Frame {
 public:
  explicit Frame(const FrameStyle& style);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  FrameStyle style_;
  ImDrawListSplitter splitter_;
  ImVec2 start_;
  float width_ = 0;
  std::optional<ScopedWidth> width_limit_;
};

// The section card: white, 1-point border #E2E8F0, corner radius 10, margin 16; then
// 10 points of space. The accent card: fill #EEF2FF, border #6366F1.
class SectionCard {
 public:
  enum class Look { Plain, Accent, Amber };
  explicit SectionCard(Look look = Look::Plain);
  ~SectionCard();
  SectionCard(const SectionCard&) = delete;
  SectionCard& operator=(const SectionCard&) = delete;

 private:
  std::optional<Frame> frame_;
};

// The width of a button with this label and the theme's button margins.
float button_width(std::string_view label);

// Continues the current row when an item `width` points wide still fits beside the
// last one; otherwise the item starts a new row.
void same_line_if_fits(float width);

// Puts the cursor where a run of items of `total_width` ends at the right edge of the
// area, on the current row.
void align_right(float total_width);

}  // namespace corvane::settings::ui
