/*
 * Draws the building blocks of the pages on top of ImGui: labels, buttons, choices, fields, bars
 * and tooltips. Text typically goes through ShownText or want_glyphs before it is drawn, so that
 * its glyphs are requested, and is then recorded in the widget registry as the caller gave it,
 * even where it is drawn reordered. Recording and the hover checks refer to ImGui's last item, so
 * they have to follow their widget before another item is laid out. Styles pushed in a function
 * are popped in the same function.
 */
#include "gui/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "docs/inline_runs.hpp"
#include "gui/bidi_field.hpp"
#include "gui/frame_requests.hpp"
#include "gui/inline_text.hpp"
#include "gui/layout.hpp"
#include "gui/shown_text.hpp"
#include "gui/theme.hpp"
#include "gui/widget_registry.hpp"

namespace corvane::settings::ui {
namespace {

// Paints the border of the last item in the hovered or pressed look of the theme.
void frame_state_border() {
  // Pressed is tested before hovered, since a pressed item is usually hovered as well.
  if (ImGui::IsItemActive()) {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), color::accent,
                                        ImGui::GetStyle().FrameRounding, 0, 1.0f);
  } else if (ImGui::IsItemHovered()) {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), color::border_hover,
                                        ImGui::GetStyle().FrameRounding, 0, 1.0f);
  }
}

// The ImGui label of a button that shows `label`: as it is, or, when its visible part
// holds right-to-left text, that part as drawn, keeping the label as the identity.
std::string drawn_label(std::string_view label) {
  const std::string_view visible = visible_label(label);
  // Uses the current font, so a caller that draws in another face must select it before calling
  // this.
  const ShownText shown(ImGui::GetFont(), ImGui::GetFontSize(), visible, FLT_MAX, BaseDirection::LeftToRight);
  if (!shown.reordered()) return std::string(label);
  // ImGui shows nothing after "###" and takes the id from that part on, so the id does not depend
  // on how the visible part is reordered.
  return std::string(shown.view()) + "###" + std::string(label);
}

// Records the last item under `label` when its ImGui label was made by drawn_label.
void note_drawn_label(const std::string& imgui_label, const std::string& label) {
  // An unchanged label is left to ImGui's own item hooks.
  if (imgui_label != label) note_item_label(ImGui::GetItemID(), label.c_str());
}

}  // namespace

void text(std::string_view s, ImU32 colour, Face face, float size, bool wrap, BaseDirection base) {
  ScopedFont f(face, size);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // The room is measured up front, from the cursor to the area's edge, because reordered text must
  // be broken into lines before its letters change places. It also has to happen after the font is
  // selected, as the widths depend on it.
  const float width = wrap ? ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), 0.0f) : FLT_MAX;
  const ShownText shown(ImGui::GetFont(), ImGui::GetFontSize(), s, width, base);
  // Text in drawing order is broken into lines already.
  const bool wrap_here = wrap && !shown.reordered();
  if (wrap_here) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(shown.begin(), shown.end());
  if (wrap_here) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  // Records the text as given, so a lookup finds it by what the caller wrote and not by its
  // drawing order.
  note_text_item(s);
}

void page_heading(std::string_view s) { text(s, color::text, Face::Bold, 24); }

// Not wrapped: the heading stays on one line however narrow the area is.
void section_heading(std::string_view s, BaseDirection base) { text(s, color::text, Face::Bold, 15, false, base); }

void tab_title(std::string_view s) {
  text(s, color::text, Face::Bold, 18);
  add_space(4);
}

void muted_label(std::string_view s) {
  // The fixed base direction keeps a line running from left to right even when it begins with a
  // right-to-left name.
  text(s, color::muted, Face::Regular, BODY_SIZE, true, BaseDirection::LeftToRight);
}

void status_dot_label(ImU32 dot, std::string_view s) {
  // The group makes the dot and its label one item for whatever the caller does next, such as
  // SameLine or a tooltip.
  ImGui::BeginGroup();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  ImGui::Dummy(ImVec2(10, line));
  // Centred in the 10 points reserved above: a radius of 4.5 leaves half a point on either side,
  // and the dot sits at the middle of the first line when the label wraps.
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 5, at.y + line / 2), 4.5f, dot, 16);
  ImGui::SameLine(0, 6);
  text(s, color::muted, Face::Regular, BODY_SIZE, true, BaseDirection::LeftToRight);
  ImGui::EndGroup();
}

std::string marked_text_as_read(std::string_view marked) {
  constexpr std::string_view NO_BREAK_SPACE = "\u00A0";
  std::string plain;
  for (const InlineRun& run : split_inline_runs(marked)) {
    const std::string_view text = run.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.substr(i).starts_with(NO_BREAK_SPACE)) {
        plain += ' ';
        i += NO_BREAK_SPACE.size() - 1;
      } else {
        plain += text[i];
      }
    }
  }
  return plain;
}

void muted_marked_label(std::string_view marked) {
  inline_text(marked, BODY_SIZE, color::muted);
  // Recorded without the marks, so that a lookup uses the words the user reads.
  note_text_item(marked_text_as_read(marked));
}

void status_dot_marked_label(ImU32 dot, std::string_view marked) {
  ImGui::BeginGroup();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Uses the line height of marked text, not the font's, so that the dot is centred on the label's
  // first line.
  const float line = inline_line_height(BODY_SIZE);
  ImGui::Dummy(ImVec2(10, line));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 5, at.y + line / 2), 4.5f, dot, 16);
  ImGui::SameLine(0, 6);
  muted_marked_label(marked);
  ImGui::EndGroup();
}

void key_value_row(std::string_view key, std::string_view value) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The value's column starts at 180 points or just past a longer key: a key 100 points wide puts
  // it at 180, one of 200 at 208.
  const float key_width = std::max(180.0f, ImGui::CalcTextSize(key.data(), key.data() + key.size()).x + 8);
  text(key, color::muted);
  ImGui::SameLine(0, 0);
  // SameLine keeps the value in the key's row; this then sets its exact start, and a long value
  // wraps from there to the area's edge.
  ImGui::SetCursorScreenPos(ImVec2(at.x + key_width, at.y));
  text(value, color::text, Face::Regular, BODY_SIZE, true, BaseDirection::Auto);
}

void colored_note(ImU32 fill, ImU32 text_colour, std::string_view s) {
  {
    // The braces end the frame before the space is added, so the space falls below the fill and
    // not inside it.
    Frame frame({fill, 0, 8, ImVec2(14, 10)});
    text(s, text_colour, Face::Regular, BODY_SIZE, true, BaseDirection::LeftToRight);
  }
  add_space(8);
}

void row_label(std::string_view label, float column) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  // Centres the label on the height of the widget that follows: with 14-point text it moves down
  // by (30 - 14) / 2 = 8.
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (WIDGET_HEIGHT - ImGui::GetTextLineHeight()) / 2));
  text(label);
  ImGui::SameLine();
  // Goes back to the top of the row, or the next widget would start at the lowered label's height.
  // `column` is an absolute screen x; 0 or less means right after the label.
  ImGui::SetCursorScreenPos(ImVec2(column > 0 ? column : ImGui::GetCursorScreenPos().x, row.y));
}

bool primary_button(bool enabled, std::string_view label) {
  // Selected first, because drawn_label, the button and the hover text below all measure with the
  // current font.
  ScopedFont bold(Face::Bold, BODY_SIZE);
  const std::string l = drawn_label(label);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(BUTTON_PAD_X, FRAME_PAD_Y));
  ImGui::PushStyleColor(ImGuiCol_Button, color::accent);
  // The hovered colour equals the resting one because the hover look is painted over the button
  // further down.
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color::accent);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, color::accent_hover);
  ImGui::PushStyleColor(ImGuiCol_Border, color::accent);
  ImGui::PushStyleColor(ImGuiCol_Text, color::white);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(l.c_str());
  note_drawn_label(l, std::string(label));
  ImGui::EndDisabled();
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar();
  if (enabled && ImGui::IsItemHovered()) {
    // The darker accent over the whole button, and the text again on top.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, color::accent_hover, 7);
    // Measured in the same bold font and, like the button's label, only up to "##", so the copy
    // lands on the text it covers.
    const ImVec2 size = ImGui::CalcTextSize(l.c_str(), nullptr, true);
    const char* end = ImGui::FindRenderedTextEnd(l.c_str());
    dl->AddText(ImVec2(a.x + (b.x - a.x - size.x) / 2, a.y + (b.y - a.y - size.y) / 2), color::white, l.c_str(), end);
  }
  return clicked && enabled;
}

bool secondary_button(std::string_view label) {
  const std::string l = drawn_label(label);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(BUTTON_PAD_X, FRAME_PAD_Y));
  // Without a border and with a clear background, only the text in the error colour shows until
  // the pointer brings in the fill.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color::error_fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, color::error_fill);
  ImGui::PushStyleColor(ImGuiCol_Text, color::error);
  const bool clicked = ImGui::Button(l.c_str());
  note_drawn_label(l, std::string(label));
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  return clicked;
}

bool button(std::string_view label, bool enabled) {
  const std::string l = drawn_label(label);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(BUTTON_PAD_X, FRAME_PAD_Y));
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(l.c_str());
  note_drawn_label(l, std::string(label));
  // Drawn over the theme's border; a disabled button keeps the plain one.
  if (enabled) frame_state_border();
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  return clicked && enabled;
}

bool link(std::string_view label) {
  // Wrapped at the area's edge; underlined while hovered.
  const std::string l(label);
  want_glyphs(l);
  // ImGui does not wrap at a width of 0, so a very narrow area still gets 1 point.
  const float wrap = std::max(1.0f, available_width());
  // The label is measured and drawn whole: a "##" suffix would be visible here, unlike on the
  // buttons.
  const ImVec2 size = ImGui::CalcTextSize(l.c_str(), nullptr, false, wrap);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // ImGui asserts on an invisible button of zero size, so the label must not be empty. The button
  // draws nothing itself; the text is painted afterwards at the same spot.
  const bool clicked = ImGui::InvisibleButton(l.c_str(), size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, color::accent, l.c_str(), nullptr, wrap);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const float line = ImGui::GetTextLineHeight();
    // One underline per wrapped line: at a line height of 14 and two lines (28 points) they lie at
    // 14 and 28. The extra 0.5 keeps rounding from dropping the last one. Each is as wide as the
    // widest line.
    for (float y = at.y + line; y <= at.y + size.y + 0.5f; y += line) {
      dl->AddLine(ImVec2(at.x, y), ImVec2(at.x + std::min(size.x, wrap), y), color::accent, 1.0f);
    }
  }
  return clicked;
}

bool checkbox(std::string_view label, bool& value) {
  // ImGui's check box with a label that wraps within the area.
  const std::string l(label);
  want_glyphs(visible_label(l));
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = 3;
  // With the 14-point font the box is 14 + 2 * 3 = 20 points wide and high.
  const float square = ImGui::GetFontSize() + 2 * pad;
  const float gap = style.ItemInnerSpacing.x;
  const float wrap = std::max(1.0f, available_width() - square - gap);
  const ImVec2 text = ImGui::CalcTextSize(l.c_str(), nullptr, true, wrap);
  const ImVec2 at = window->DC.CursorPos;
  // The item covers the box, the gap and the wrapped label, so a click on the label toggles the
  // box too.
  const ImRect whole(at, ImVec2(at.x + square + gap + text.x, at.y + std::max(square, text.y + 2 * pad)));
  const ImGuiID id = window->GetID(l.c_str());
  // Advances the layout even when the item turns out to be clipped, so the content's height does
  // not change while scrolling.
  ImGui::ItemSize(whole, pad);
  if (!ImGui::ItemAdd(whole, id)) {
    // A clipped check box is still recorded with its state, but it cannot be pressed.
    note_item_label(id, l.c_str(), true, value);
    return false;
  }
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(whole, id, &hovered, &held);
  if (pressed) {
    // Changed before anything is painted, so the mark and the recorded state already show the new
    // value in this frame.
    value = !value;
    // Lets ImGui's edit queries, such as IsItemEdited, work for this hand-made item.
    ImGui::MarkItemEdited(id);
  }
  const ImVec2 box_end(at.x + square, at.y + square);
  ImGui::RenderNavHighlight(whole, id);
  ImGui::RenderFrame(at, box_end,
                     ImGui::GetColorU32(held && hovered ? ImGuiCol_FrameBgActive
                                        : hovered       ? ImGuiCol_FrameBgHovered
                                                        : ImGuiCol_FrameBg),
                     true, style.FrameRounding);
  ImDrawList* dl = window->DrawList;
  if (held && hovered) {
    dl->AddRect(at, box_end, color::accent, style.FrameRounding, 0, 1.0f);
  } else if (hovered) {
    dl->AddRect(at, box_end, color::border_hover, style.FrameRounding, 0, 1.0f);
  }
  if (value) {
    // For a 20-point box the inset is 20 / 6 cut down to 3, which leaves a check mark of 14
    // points.
    const float inset = std::max(1.0f, IM_TRUNC(square / 6));
    ImGui::RenderCheckMark(dl, ImVec2(at.x + inset, at.y + inset), ImGui::GetColorU32(ImGuiCol_CheckMark),
                           square - 2 * inset);
  }
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(box_end.x + gap, at.y + pad),
              ImGui::GetColorU32(ImGuiCol_Text), l.c_str(), ImGui::FindRenderedTextEnd(l.c_str()), wrap);
  note_item_label(id, l.c_str(), true, value);
  return pressed;
}

bool radio(std::string_view label, bool selected) {
  // ImGui's radio button with a label that wraps within the area.
  const std::string l(label);
  want_glyphs(l);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float box = ImGui::GetTextLineHeight() + 6;
  const float gap = style.ItemInnerSpacing.x;
  const float wrap = std::max(1.0f, available_width() - box - gap);
  // As in link, the whole label is measured and drawn, so a "##" suffix would show.
  const ImVec2 text = ImGui::CalcTextSize(l.c_str(), nullptr, false, wrap);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(l.c_str(), ImVec2(box + gap + text.x, std::max(box, text.y)));
  const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 centre(at.x + box / 2, at.y + box / 2);
  const float radius = box / 2 - 0.5f;
  dl->AddCircleFilled(centre, radius, held ? color::accent_tint : hovered ? color::faint : color::white, 20);
  dl->AddCircle(centre, radius, held ? color::accent : hovered ? color::border_hover : color::border, 20, 1.0f);
  // With a 20-point box the ring's radius is 9.5 and the dot's 5.5.
  if (selected) dl->AddCircleFilled(centre, radius - 4, color::accent, 20);
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
              ImVec2(at.x + box + gap, at.y + (box - ImGui::GetTextLineHeight()) / 2), color::text, l.c_str(), nullptr,
              wrap);
  // Only reports the click; changing the selection is up to the caller.
  return clicked;
}

namespace {

// What field_callback gets through ImGui's user data: the caller's string, which it resizes in
// place, and the caller's optional edit filter.
struct FieldState {
  std::string* value;
  TextEditFilter on_edit;
};

// Keeps the std::string the size of ImGui's text and lets the caller adjust each edit.
int field_callback(ImGuiInputTextCallbackData* data) {
  auto* field = static_cast<FieldState*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    // Resizing may move the string's storage, so ImGui must be given the new buffer right after;
    // it would otherwise go on writing to the old one.
    field->value->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = field->value->data();
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit && field->on_edit) {
    field->on_edit(data);
  }
  return 0;
}

}  // namespace

bool text_field(const char* id, std::string& value, float width, const char* hint, TextEditFilter on_edit) {
  if (hint) want_glyphs(hint);
  ImGui::SetNextItemWidth(fit_width(width));
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (on_edit) flags |= ImGuiInputTextFlags_CallbackEdit;
  // A local is enough, since ImGui runs the callbacks inside the InputText call below.
  FieldState state{&value, on_edit};
  // Right-to-left text is drawn over ImGui's field in reading order.
  std::optional<BidiField> bidi;
  if (needs_bidi(value)) {
    // Created before the field is drawn and finished after it, so the two calls enclose the ImGui
    // field.
    bidi.emplace(ImGui::GetID(id));
  } else {
    want_glyphs(value);  // typed or pasted text too, from the frame after the edit
  }
  // ImGui may write into the string's whole allocation, terminator included, hence capacity() + 1.
  // Text that needs more room goes through the resize callback first.
  const bool changed =
      hint ? ImGui::InputTextWithHint(id, hint, value.data(), value.capacity() + 1, flags, field_callback, &state)
           : ImGui::InputText(id, value.data(), value.capacity() + 1, flags, field_callback, &state);
  if (bidi) bidi->finish(value);
  frame_state_border();
  return changed;
}

bool begin_combo(const char* id, const char* preview, float width) {
  ImGui::SetNextItemWidth(fit_width(width));
  // Taken before BeginCombo: once the list is open, its window is the current one and the same
  // name would give another id.
  const ImGuiID item = ImGui::GetID(id);
  want_glyphs(preview);
  const bool open = ImGui::BeginCombo(id, preview);
  note_item_label(item, id);
  // As with ImGui itself, the caller calls EndCombo only when this is true.
  return open;
}

bool selectable(const char* label, bool selected) {
  const ImGuiID item = ImGui::GetID(label);
  want_glyphs(visible_label(label));
  const bool clicked = ImGui::Selectable(label, selected);
  // Records the selection as it was passed in; a click changes nothing here and shows once the
  // caller passes the new state.
  note_item_label(item, label, true, selected);
  return clicked;
}

void spinner() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(WIDGET_HEIGHT, WIDGET_HEIGHT));
  const ImVec2 centre(at.x + WIDGET_HEIGHT / 2, at.y + WIDGET_HEIGHT / 2);
  // 30 / 2 - 6 = 9 points, which keeps the 2.5-point stroke well inside the reserved square.
  const float radius = WIDGET_HEIGHT / 2 - 6;
  // A three-quarter arc, one turn a second.
  const float start = static_cast<float>(ImGui::GetTime()) * 2 * IM_PI;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, radius, start, start + 1.5f * IM_PI, 24);
  dl->PathStroke(color::accent, 0, 2.5f);
}

namespace {

constexpr float BAR_HEIGHT = 18.0f;

// Lays out a full-width bar as an item named `id`; its rectangle, or nothing when it
// is clipped away.
std::optional<ImRect> bar_item(const char* id) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 at = window->DC.CursorPos;
  const ImRect bb(at, ImVec2(at.x + std::max(1.0f, available_width()), at.y + BAR_HEIGHT));
  const ImGuiID item = window->GetID(id);
  // Takes up the bar's space before the clipping test, so a bar scrolled out of view still holds
  // its place in the layout.
  ImGui::ItemSize(bb);
  if (!ImGui::ItemAdd(bb, item)) return std::nullopt;
  note_item_label(item, id);
  return bb;
}

void bar_frame(ImDrawList* dl, const ImRect& bb) {
  dl->AddRectFilled(bb.Min, bb.Max, color::faint, BAR_HEIGHT / 2);
  dl->AddRect(bb.Min, bb.Max, color::border, BAR_HEIGHT / 2, 0, 1.0f);
}

}  // namespace

void progress_bar(const char* id, float fraction) {
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  const auto bb = bar_item(id);
  if (!bb) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  bar_frame(dl, *bb);
  // The fill is at least as wide as it is high, so its rounded ends fit.
  const float fill_end = fraction > 0 ? bb->Min.x + std::max(BAR_HEIGHT, bb->GetWidth() * fraction) : bb->Min.x;
  if (fraction > 0) dl->AddRectFilled(bb->Min, ImVec2(fill_end, bb->Max.y), color::accent, BAR_HEIGHT / 2);
  // Rounded down, so 0.999 reads 99% and 100% appears only when the work is complete.
  const std::string percent = fmt::format("{:.0f}%", std::floor(fraction * 100));
  ScopedFont small(Face::Bold, SMALL_SIZE);
  const ImVec2 size = ImGui::CalcTextSize(percent.c_str());
  const ImVec2 at(bb->GetCenter().x - size.x / 2, bb->GetCenter().y - size.y / 2);
  // White over the fill, dark over the rest.
  dl->PushClipRect(bb->Min, ImVec2(fill_end, bb->Max.y), true);
  dl->AddText(at, color::white, percent.c_str());
  dl->PopClipRect();
  dl->PushClipRect(ImVec2(fill_end, bb->Min.y), bb->Max, true);
  dl->AddText(at, color::text, percent.c_str());
  dl->PopClipRect();
  // No item was laid out since the bar, so the percentage is recorded at the bar's rectangle.
  note_text_item(percent);
}

void busy_bar(const char* id) {
  const auto bb = bar_item(id);
  if (!bb) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  bar_frame(dl, *bb);
  // A segment a quarter of the bar wide that crosses it once every 1.5 seconds.
  const float width = bb->GetWidth();
  const float segment = std::max(BAR_HEIGHT, width / 4);
  // The remainder is taken in double before the cast to float, so the motion stays smooth when the
  // window has been open for long.
  const float phase = static_cast<float>(std::fmod(ImGui::GetTime() / 1.5, 1.0));
  // The segment starts wholly left of the bar and ends wholly right of it. With a width of 400 and
  // a segment of 100, phase 0 starts it at -100, 0.5 at 150 and values near 1 at almost 400.
  const float start = bb->Min.x - segment + (width + segment) * phase;
  const float left = std::max(bb->Min.x, start);
  const float right = std::min(bb->Max.x, start + segment);
  dl->PushClipRect(bb->Min, bb->Max, true);
  // Nothing is drawn while the segment is entirely outside, as at phase 0.
  if (right > left) dl->AddRectFilled(ImVec2(left, bb->Min.y), ImVec2(right, bb->Max.y), color::accent, BAR_HEIGHT / 2);
  dl->PopClipRect();
}

void tooltip_on_hover(std::string_view s) {
  // A disabled item explains itself too.
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort | ImGuiHoveredFlags_AllowWhenDisabled)) {
    // Hovered while the delay runs: a frame when it has passed shows the tooltip, since
    // nothing else wakes the window while the pointer rests.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      // The rest of the delay, never negative. With 0.15 s of delay and 0.05 s passed, the frame
      // is requested for about 110 ms from now; the added 10 ms puts it after the delay and not
      // just before.
      const float left = std::max(0.0f, ImGui::GetStyle().HoverDelayShort - GImGui->HoverItemDelayTimer);
      request_frame_within(std::chrono::milliseconds(static_cast<int>(std::ceil(left * 1000)) + 10));
    }
    return;
  }
  ImGui::BeginTooltip();
  // Both kinds of text wrap at 360 points from the tooltip's left edge. Reordered text arrives
  // already broken, so ImGui's own wrapping is switched on only for the other kind.
  const ShownText shown(ImGui::GetFont(), ImGui::GetFontSize(), s,
                        ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), 360));
  if (!shown.reordered()) ImGui::PushTextWrapPos(360);
  ImGui::TextUnformatted(shown.begin(), shown.end());
  note_text_item(s);
  if (!shown.reordered()) ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

}  // namespace corvane::settings::ui
