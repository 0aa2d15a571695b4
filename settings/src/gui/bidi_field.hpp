// A single-line ImGui text field that holds right-to-left text (a name typed in
// Hebrew or Arabic). ImGui keeps editing it in logical order: typing, deleting,
// copying, undo. What ImGui would draw in typed order is hidden; this draws the text
// in reading order with Arabic letters joined, right-aligned when the text reads from
// the right, and puts the caret and the selection where those letters are drawn
// (text/caret_map.hpp): a click or a drag lands between the letters under the
// pointer, and the Left and Right keys move the caret the way they point.
//
//   std::optional<BidiField> bidi;
//   if (needs_bidi(value)) bidi.emplace(ImGui::GetID(id));
//   ImGui::InputText(id, ...);
//   if (bidi) bidi->finish(value);
#pragma once

#include <imgui.h>

#include <string_view>

namespace corvane::settings::ui {

class BidiField {
 public:
  // Before ImGui::InputText of the field `id` in the current font: hides ImGui's own
  // text, selection and caret, and takes this frame's Left and Right keys while the
  // field is being edited.
  explicit BidiField(ImGuiID id);
  ~BidiField();
  BidiField(const BidiField&) = delete;
  BidiField& operator=(const BidiField&) = delete;

  // Right after it, with the field's text as it now is: moves the caret and the
  // selection for this frame's clicks, drags and arrow keys, and draws the field's
  // content over ImGui's frame.
  void finish(std::string_view value);

 private:
  void restore_colours();

  ImGuiID id_;
  ImU32 text_colour_;
  ImU32 selection_colour_;
  int step_ = 0;  // -1: Left pressed, +1: Right, 0: neither
  bool colours_pushed_ = true;
};

}  // namespace corvane::settings::ui
