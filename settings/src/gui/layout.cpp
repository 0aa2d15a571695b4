/*
 * Works by changing the current ImGui window's own state: its cursor, the right edges of its
 * content and work rectangles, and the channels of its draw list. The scoped types change that
 * state in the constructor and undo or complete it in the destructor, so they must end in reverse
 * order and in the window where they began. A SectionCard holds a Frame, which holds a ScopedWidth
 * for its content.
 */
#include "gui/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "gui/colors.hpp"
#include "gui/theme.hpp"

namespace corvane::settings::ui {

float available_width() { return ImGui::GetContentRegionAvail().x; }

// Never below 1, because ImGui gives zero and negative widths meanings of their own.
float fit_width(float width) { return std::max(1.0f, std::min(width, available_width())); }

ScopedWidth::ScopedWidth(float width) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  old_content_max_ = w->ContentRegionRect.Max.x;
  old_work_max_ = w->WorkRect.Max.x;
  const float limit = w->DC.CursorPos.x + std::max(0.0f, width);
  // Taking the smaller value means a nested limit can only narrow the area.
  w->ContentRegionRect.Max.x = std::min(old_content_max_, limit);
  w->WorkRect.Max.x = std::min(old_work_max_, limit);
}

ScopedWidth::~ScopedWidth() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->ContentRegionRect.Max.x = old_content_max_;
  w->WorkRect.Max.x = old_work_max_;
}

void add_space(float points) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (w->DC.LayoutType == ImGuiLayoutType_Horizontal) {
    w->DC.CursorPos.x += points;
  } else {
    w->DC.CursorPos.y += points;
    // Raising the maximum makes trailing space count towards the height of the content.
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y);
  }
}

void same_line_gap(float points) { ImGui::SameLine(0, points); }

Frame::Frame(const FrameStyle& style) : style_(style) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The box's height is known only after its content, so content goes to channel 1 and the box is
  // painted later into channel 0, which Merge puts behind it.
  splitter_.Split(dl, 2);
  splitter_.SetCurrentChannel(dl, 1);
  start_ = ImGui::GetCursorScreenPos();
  // At least both side margins, so the content width below cannot become negative.
  width_ = std::max(available_width(), 2 * style.margin.x);
  ImGui::SetCursorScreenPos(ImVec2(start_.x + style.margin.x, start_.y + style.margin.y));
  ImGui::BeginGroup();
  width_limit_.emplace(width_ - 2 * style.margin.x);
}

Frame::~Frame() {
  width_limit_.reset();
  ImGui::EndGroup();
  // EndGroup made the whole content the last item, so this is the bottom of everything inside.
  const float content_bottom = ImGui::GetItemRectMax().y;
  const ImVec2 end(start_.x + width_, content_bottom + style_.margin.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(dl, 0);
  if (style_.fill) dl->AddRectFilled(start_, end, style_.fill, style_.rounding);
  if (style_.border) dl->AddRect(start_, end, style_.border, style_.rounding, 0, 1.0f);
  splitter_.Merge(dl);
  // The whole box as one item, so the next one follows below it.
  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy(ImVec2(width_, end.y - start_.y));
}

SectionCard::SectionCard(Look look) {
  FrameStyle s;
  s.rounding = 10;
  s.margin = ImVec2(16, 16);
  switch (look) {
    case Look::Plain:
      s.fill = color::white, s.border = color::border;
      break;
    case Look::Accent:
      s.fill = color::accent_tint, s.border = color::accent;
      break;
    case Look::Amber:
      s.fill = color::warning_fill, s.border = color::warning_border;
      break;
  }
  frame_.emplace(s);
}

SectionCard::~SectionCard() {
  // The box must be finished first, or the space would end up inside it.
  frame_.reset();
  add_space(10);
}

float button_width(std::string_view label) {
  const char* b = label.data();
  return ImGui::CalcTextSize(b, b + label.size(), true).x + 2 * BUTTON_PAD_X;
}

void same_line_if_fits(float width) {
  // With the last item ending at 300, spacing 8 and a width of 100, the area must reach at least
  // 408.
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
  if (right <= ImGui::GetContentRegionMaxAbs().x) ImGui::SameLine();
}

void align_right(float total_width) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float right = ImGui::GetContentRegionMaxAbs().x;
  ImGui::SameLine();
  // A run too wide for the row starts after the last item instead of on top of it.
  w->DC.CursorPos.x = std::max(w->DC.CursorPos.x, right - total_width);
}

}  // namespace corvane::settings::ui
