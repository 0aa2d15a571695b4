#include "gui/bidi_field.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "corvane/proto/utf8.hpp"
#include "gui/fonts.hpp"
#include "gui/shown_text.hpp"
#include "text/bidi_paragraph.hpp"
#include "text/caret_map.hpp"

namespace corvane::settings::ui {
namespace {

// How far the text of the field being edited is scrolled, when it is wider than the
// field (one field is edited at a time).
struct EditScroll {
  ImGuiID id = 0;
  float x = 0;  // from the text's left end to the field's
};
EditScroll edit_scroll;

bool is_space(char32_t c) { return c == ' ' || c == 0x3000; }

// The word around `caret` (logical positions), as a double click selects it.
std::pair<std::size_t, std::size_t> word_at(const std::u32string& text, std::size_t caret) {
  std::size_t start = std::min(caret, text.size()), end = start;
  while (start > 0 && !is_space(text[start - 1])) --start;
  while (end < text.size() && !is_space(text[end])) ++end;
  return {start, end};
}

}  // namespace

BidiField::BidiField(ImGuiID id)
    : id_(id),
      text_colour_(ImGui::GetColorU32(ImGuiCol_Text)),
      selection_colour_(ImGui::GetColorU32(ImGuiCol_TextSelectedBg)) {
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(0, 0, 0, 0));
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::GetActiveID() != id || io.KeyCtrl || io.KeyAlt || io.KeySuper) return;
  // ImGui would move the caret in typed order; the keys are ours for this frame.
  for (const auto& [key, step] : {std::pair{ImGuiKey_LeftArrow, -1}, std::pair{ImGuiKey_RightArrow, +1}}) {
    if (!ImGui::IsKeyPressed(key)) continue;
    step_ = step;
    ImGui::SetKeyOwner(key, id, ImGuiInputFlags_LockThisFrame);
  }
}

BidiField::~BidiField() { restore_colours(); }

void BidiField::restore_colours() {
  if (!colours_pushed_) return;
  ImGui::PopStyleColor(2);
  colours_pushed_ = false;
}

void BidiField::finish(std::string_view value) {
  restore_colours();
  ImGuiContext& g = *GImGui;
  const ImGuiIO& io = g.IO;
  const ImGuiStyle& style = g.Style;
  const ImRect frame(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImFont* f = ImGui::GetFont();
  const float size = ImGui::GetFontSize();

  const BidiParagraph paragraph(value, BaseDirection::Auto);
  const std::vector<VisualGlyph> glyphs = paragraph.line();
  const CaretMap map(glyphs, paragraph.size(), [&](char32_t c) { return glyph_advance(f, size, c); });
  std::string shown;
  for (const VisualGlyph& glyph : glyphs) utf8::append(shown, glyph.c);
  want_glyphs(f, shown);

  // Where the text's left end goes: the text at the field's left, or at its right when
  // it reads from the right; one wider than the field scrolls with the caret.
  const float left = frame.Min.x + style.FramePadding.x;
  const float room = std::max(1.0f, frame.GetWidth() - 2 * style.FramePadding.x);
  ImGuiInputTextState* state = ImGui::GetInputTextState(id_);
  const bool editing = state && g.ActiveId == id_;
  const auto clamp_caret = [&](int c) {
    return static_cast<std::size_t>(std::clamp(c, 0, static_cast<int>(paragraph.size())));
  };

  float offset = 0;
  const auto place = [&] {
    if (map.width() <= room) {
      offset = paragraph.rtl() ? room - map.width() : 0;
      return;
    }
    if (!editing) {
      offset = paragraph.rtl() ? room - map.width() : 0;  // its start in view
      return;
    }
    if (edit_scroll.id != id_) edit_scroll = {id_, paragraph.rtl() ? map.width() - room : 0};
    const float caret = map.x_of(clamp_caret(state->Stb.cursor));
    if (caret < edit_scroll.x) edit_scroll.x = caret - room / 4;
    if (caret > edit_scroll.x + room) edit_scroll.x = caret - room + room / 4;
    edit_scroll.x = std::clamp(edit_scroll.x, 0.0f, map.width() - room);
    offset = -edit_scroll.x;
  };
  place();

  if (editing) {
    auto& stb = state->Stb;
    const std::size_t caret = clamp_caret(stb.cursor);
    const std::size_t under_pointer = map.caret_at(io.MousePos.x - left - offset);
    const bool hovered = ImGui::IsItemHovered();
    if (io.MouseClicked[0] && hovered && !io.KeyCtrl) {
      if (io.MouseClickedCount[0] >= 2 && (io.MouseClickedCount[0] - 2) % 2 == 0) {
        const auto [start, end] = word_at(paragraph.logical(), under_pointer);
        stb.select_start = static_cast<int>(start);
        stb.cursor = stb.select_end = static_cast<int>(end);
      } else if (io.MouseClickedCount[0] >= 2) {
        state->SelectAll();
      } else if (io.KeyShift) {
        if (stb.select_start == stb.select_end) stb.select_start = static_cast<int>(caret);
        stb.cursor = stb.select_end = static_cast<int>(under_pointer);
      } else {
        stb.cursor = stb.select_start = stb.select_end = static_cast<int>(under_pointer);
      }
    } else if (io.MouseDown[0] && !state->SelectedAllMouseLock && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
      // ImGui set the selection's anchor; its other end is under the pointer.
      stb.cursor = stb.select_end = static_cast<int>(under_pointer);
    }
    if (step_ != 0) {
      const bool selection = stb.select_start != stb.select_end;
      if (selection && !io.KeyShift) {
        // The selection's end on the side the key points to.
        const auto a = clamp_caret(stb.select_start), b = clamp_caret(stb.select_end);
        const bool a_first = map.x_of(a) <= map.x_of(b);
        stb.cursor = static_cast<int>(step_ < 0 ? (a_first ? a : b) : (a_first ? b : a));
        stb.select_start = stb.select_end = stb.cursor;
      } else {
        const std::size_t next = map.step(clamp_caret(stb.cursor), step_);
        if (io.KeyShift) {
          if (!selection) stb.select_start = stb.cursor;
          stb.cursor = stb.select_end = static_cast<int>(next);
        } else {
          stb.cursor = stb.select_start = stb.select_end = static_cast<int>(next);
        }
      }
    }
    if (step_ != 0 || io.MouseClicked[0]) state->CursorAnimReset();
    place();  // the caret may have moved out of view
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 clip(frame.Min.x, frame.Min.y, frame.Max.x, frame.Max.y);
  const ImVec2 at(left + offset, frame.Min.y + style.FramePadding.y);
  dl->PushClipRect(frame.Min, frame.Max, true);
  if (editing && state->Stb.select_start != state->Stb.select_end) {
    for (const Span& s : map.spans(clamp_caret(state->Stb.select_start), clamp_caret(state->Stb.select_end)))
      dl->AddRectFilled(ImVec2(at.x + s.x0, at.y - 1), ImVec2(at.x + s.x1, at.y + size + 2), selection_colour_);
  }
  dl->AddText(f, size, at, text_colour_, shown.data(), shown.data() + shown.size(), 0, &clip);
  if (editing) {
    const bool blink_on =
        !io.ConfigInputTextCursorBlink || state->CursorAnim <= 0.0f || std::fmod(state->CursorAnim, 1.20f) <= 0.80f;
    const float x = std::trunc(at.x + map.x_of(clamp_caret(state->Stb.cursor)));
    if (blink_on) dl->AddLine(ImVec2(x, at.y + 0.5f), ImVec2(x, at.y + size - 1.5f), text_colour_);
    g.PlatformImeData.InputPos = ImVec2(x - 1, at.y);
  }
  dl->PopClipRect();
}

}  // namespace corvane::settings::ui
