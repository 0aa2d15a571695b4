/*
 * Draws the themed widgets of the settings pages on top of Dear ImGui, in immediate mode: a call
 * submits the widget for this frame, and the interactive ones return whether it was clicked,
 * changed or opened. Plain text goes through text(), which sets font and colour and then hands the
 * string to note_text_item. The buttons push style values, submit the item and pop the same number
 * again. Hover and border effects ask ImGui about the last item, so they have to follow directly
 * after it, before anything else is submitted.
 */
#include "app/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "app/layout.hpp"
#include "app/theme.hpp"
#include "app/widget_registry.hpp"

namespace corvane::settings::ui {
namespace {

// Paints the border of the last item in the hovered or pressed look of the theme.
void frame_state_border() {
  // Active is tested first because a pressed item is usually hovered as well. The rectangle is
  // added to the draw list after the item and so lies on top of its normal border.
  if (ImGui::IsItemActive()) {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), color::accent,
                                        ImGui::GetStyle().FrameRounding, 0, 1.0f);
  } else if (ImGui::IsItemHovered()) {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), color::border_hover,
                                        ImGui::GetStyle().FrameRounding, 0, 1.0f);
  }
}

}  // namespace

// Passes the end pointer along because a string_view need not end in NUL. The string is shown as
// it is, with no special meaning for % or ##.
void text(std::string_view s, ImU32 colour, Face face, float size, bool wrap) {
  ScopedFont f(face, size);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // A wrap position of 0 means the right edge of the window's content area.
  if (wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(s.data(), s.data() + s.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  note_text_item(s);
}

void page_heading(std::string_view s) { text(s, color::text, Face::Bold, 24); }

void section_heading(std::string_view s) { text(s, color::text, Face::Bold, 15); }

void tab_title(std::string_view s) {
  text(s, color::text, Face::Bold, 18);
  add_space(4);
}

void muted_label(std::string_view s) { text(s, color::muted, Face::Regular, BODY_SIZE, true); }

// The group makes dot and text one item, so a hover test after this call covers both.
void status_dot_label(ImU32 dot, std::string_view s) {
  ImGui::BeginGroup();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  // Reserves the room for the dot, since drawing into the draw list does not move the cursor. The
  // circle is 9 wide, centred in these 10.
  ImGui::Dummy(ImVec2(10, line));
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 5, at.y + line / 2), 4.5f, dot, 16);
  ImGui::SameLine(0, 6);
  text(s, color::muted, Face::Regular, BODY_SIZE, true);
  ImGui::EndGroup();
}

void key_value_row(std::string_view key, std::string_view value) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Values line up 180 from the row's start unless the key needs more: a key 150 wide leaves the
  // value at 180, one 200 wide moves it to 208.
  const float key_width = std::max(180.0f, ImGui::CalcTextSize(key.data(), key.data() + key.size()).x + 8);
  text(key, color::muted);
  ImGui::SameLine(0, 0);
  ImGui::SetCursorScreenPos(ImVec2(at.x + key_width, at.y));
  text(value, color::text, Face::Regular, BODY_SIZE, true);
}

void colored_note(ImU32 fill, ImU32 text_colour, std::string_view s) {
  {
    Frame frame({fill, 0, 8, ImVec2(14, 10)});
    text(s, text_colour, Face::Regular, BODY_SIZE, true);
  }
  add_space(8);
}

// Moves the label down by half the height difference, so a widget 12 taller than the text lowers
// it by 6, then returns the cursor to the row's top for the widget. column is a screen x position;
// 0 or less puts the widget right after the label.
void row_label(std::string_view label, float column) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (WIDGET_HEIGHT - ImGui::GetTextLineHeight()) / 2));
  text(label);
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(column > 0 ? column : ImGui::GetCursorScreenPos().x, row.y));
}

bool primary_button(bool enabled, std::string_view label) {
  // ImGui wants a NUL-terminated label, which a string_view does not promise.
  const std::string l(label);
  ScopedFont bold(Face::Bold, BODY_SIZE);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(BUTTON_PAD_X, FRAME_PAD_Y));
  ImGui::PushStyleColor(ImGuiCol_Button, color::accent);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color::accent);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, color::accent_hover);
  ImGui::PushStyleColor(ImGuiCol_Border, color::accent);
  ImGui::PushStyleColor(ImGuiCol_Text, color::white);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(l.c_str());
  ImGui::EndDisabled();
  ImGui::PopStyleColor(5);
  ImGui::PopStyleVar();
  if (enabled && ImGui::IsItemHovered()) {
    // The darker accent over the whole button, and the text again on top.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Painted after the button, so this covers its label too, which is why the text is drawn once
    // more.
    dl->AddRectFilled(a, b, color::accent_hover, 7);
    // Measures and draws the label without a "##" suffix, as ImGui::Button does. In a button 100
    // wide, a text 40 wide starts 30 from the left.
    const ImVec2 size = ImGui::CalcTextSize(l.c_str(), nullptr, true);
    const char* end = ImGui::FindRenderedTextEnd(l.c_str());
    dl->AddText(ImVec2(a.x + (b.x - a.x - size.x) / 2, a.y + (b.y - a.y - size.y) / 2), color::white, l.c_str(), end);
  }
  return clicked && enabled;
}

// Shows only its label, in the error colour, until it is hovered or pressed. The pops below must
// match the four colours and two variables pushed here.
bool secondary_button(std::string_view label) {
  const std::string l(label);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(BUTTON_PAD_X, FRAME_PAD_Y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color::error_fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, color::error_fill);
  ImGui::PushStyleColor(ImGuiCol_Text, color::error);
  const bool clicked = ImGui::Button(l.c_str());
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  return clicked;
}

bool button(std::string_view label, bool enabled) {
  const std::string l(label);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(BUTTON_PAD_X, FRAME_PAD_Y));
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(l.c_str());
  // Has to come right after Button, while that is still the last item.
  if (enabled) frame_state_border();
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  return clicked && enabled;
}

bool link(std::string_view label) {
  // Wrapped at the area's edge; underlined while hovered.
  const std::string l(label);
  // ImGui does not wrap at all for a width of 0 or less, so at least 1 keeps wrapping on when no
  // room is left.
  const float wrap = std::max(1.0f, available_width());
  const ImVec2 size = ImGui::CalcTextSize(l.c_str(), nullptr, false, wrap);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Takes the size of the wrapped text, so all its lines can be clicked. The button itself draws
  // nothing.
  const bool clicked = ImGui::InvisibleButton(l.c_str(), size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, color::accent, l.c_str(), nullptr, wrap);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const float line = ImGui::GetTextLineHeight();
    // One underline per wrapped line: with lines of 14 and a height of 28, at 14 and 28. The extra
    // 0.5 keeps rounding from losing the last one.
    for (float y = at.y + line; y <= at.y + size.y + 0.5f; y += line) {
      dl->AddLine(ImVec2(at.x, y), ImVec2(at.x + std::min(size.x, wrap), y), color::accent, 1.0f);
    }
  }
  return clicked;
}

bool checkbox(std::string_view label, bool& value) {
  const std::string l(label);
  // The box is the text height plus this padding on both sides, the same size as the circle in
  // radio().
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 3));
  const bool changed = ImGui::Checkbox(l.c_str(), &value);
  frame_state_border();
  ImGui::PopStyleVar();
  return changed;
}

// Reports the click but does not change the selection; the caller stores the choice and passes it
// back as selected.
bool radio(std::string_view label, bool selected) {
  // ImGui's radio button with a label that wraps within the area.
  const std::string l(label);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float box = ImGui::GetTextLineHeight() + 6;
  const float gap = style.ItemInnerSpacing.x;
  const float wrap = std::max(1.0f, available_width() - box - gap);
  // This local hides the function text() for the rest of the body.
  const ImVec2 text = ImGui::CalcTextSize(l.c_str(), nullptr, false, wrap);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(l.c_str(), ImVec2(box + gap + text.x, std::max(box, text.y)));
  const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 centre(at.x + box / 2, at.y + box / 2);
  // Half a pixel less keeps the outline, 1 wide, inside the box: a box of 20 gives a radius of
  // 9.5.
  const float radius = box / 2 - 0.5f;
  dl->AddCircleFilled(centre, radius, held ? color::accent_tint : hovered ? color::faint : color::white, 20);
  dl->AddCircle(centre, radius, held ? color::accent : hovered ? color::border_hover : color::border, 20, 1.0f);
  if (selected) dl->AddCircleFilled(centre, radius - 4, color::accent, 20);
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + box + gap, at.y + (box - ImGui::GetTextLineHeight()) / 2),
              color::text, l.c_str(), nullptr, wrap);
  return clicked;
}

namespace {

// Lives on the stack of text_field, which is enough because ImGui calls field_callback from within
// the InputText call.
struct FieldState {
  std::string* value;
  TextEditFilter on_edit;
};

// Keeps the std::string the size of ImGui's text and lets the caller adjust each edit.
int field_callback(ImGuiInputTextCallbackData* data) {
  auto* field = static_cast<FieldState*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    field->value->resize(static_cast<std::size_t>(data->BufTextLen));
    // resize may move the string's storage, so ImGui must be given the new address before it
    // writes on.
    data->Buf = field->value->data();
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit && field->on_edit) {
    field->on_edit(data);
  }
  return 0;
}

}  // namespace

// Edits the caller's string in place and returns true in a frame that changed it. hint may be
// null, and on_edit may be empty, in which case no edit callback is requested.
bool text_field(const char* id, std::string& value, float width, const char* hint, TextEditFilter on_edit) {
  ImGui::SetNextItemWidth(fit_width(width));
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (on_edit) flags |= ImGuiInputTextFlags_CallbackEdit;
  FieldState state{&value, on_edit};
  // The buffer size counts the terminating NUL, which std::string keeps beyond its capacity: a
  // capacity of 15 offers 16 bytes.
  const bool changed = hint ? ImGui::InputTextWithHint(id, hint, value.data(), value.capacity() + 1, flags,
                                                       field_callback, &state)
                            : ImGui::InputText(id, value.data(), value.capacity() + 1, flags, field_callback, &state);
  frame_state_border();
  return changed;
}

bool begin_combo(const char* id, const char* preview, float width) {
  ImGui::SetNextItemWidth(fit_width(width));
  // Taken before BeginCombo, because an open combo makes its popup the current window, where the
  // same label gives another ID. The caller must call ImGui::EndCombo when this function returns
  // true, and only then.
  const ImGuiID item = ImGui::GetID(id);
  const bool open = ImGui::BeginCombo(id, preview);
  note_item_label(item, id);
  return open;
}

bool selectable(const char* label, bool selected) {
  const ImGuiID item = ImGui::GetID(label);
  // ImGui gets selected by value and uses it for the highlight, so the caller has to store a new
  // choice.
  const bool clicked = ImGui::Selectable(label, selected);
  note_item_label(item, label, true, selected);
  return clicked;
}

void spinner() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(WIDGET_HEIGHT, WIDGET_HEIGHT));
  const ImVec2 centre(at.x + WIDGET_HEIGHT / 2, at.y + WIDGET_HEIGHT / 2);
  const float radius = WIDGET_HEIGHT / 2 - 6;
  // A three-quarter arc, one turn a second.
  const float start = static_cast<float>(ImGui::GetTime()) * 2 * IM_PI;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, radius, start, start + 1.5f * IM_PI, 24);
  dl->PathStroke(color::accent, 0, 2.5f);
}

// Applies to the item submitted just before the call, once the pointer has rested on it for
// ImGui's short delay.
void tooltip_on_hover(std::string_view s) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort)) {
    ImGui::BeginTooltip();
    // A tooltip window grows with its content and has no edge of its own to wrap at, hence the
    // fixed position.
    ImGui::PushTextWrapPos(360);
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
    note_text_item(s);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

}  // namespace corvane::settings::ui
