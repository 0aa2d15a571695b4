// The building blocks every page draws with, so sizes, colours and spacing match
// everywhere, and thin wrappers over ImGui's controls for std::string and the theme.
// Labels drawn here are recorded for tests (widget_registry.hpp).
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "text/bidi_paragraph.hpp"

namespace corvane::settings::ui {

// A label: one line, or wrapped at the area's right edge when `wrap`. Right-to-left
// text in it reads right (shown_text.hpp); `base` is the direction of its paragraphs:
// left to right for the program's sentences, which may quote a name, or that of the
// first letter (Auto) for a name or a value shown on its own.
void text(std::string_view s, ImU32 colour = color::text, Face face = Face::Regular, float size = BODY_SIZE,
          bool wrap = false, BaseDirection base = BaseDirection::LeftToRight);

// Title of a page: 24 points, strong, heading colour.
void page_heading(std::string_view s);
// Title of a section card: 15 points, strong (`base` as for text()).
void section_heading(std::string_view s, BaseDirection base = BaseDirection::LeftToRight);
// Title at the top of a Settings tab: 18 points, strong, then 4 points of space.
void tab_title(std::string_view s);
// A description in the muted colour (wraps).
void muted_label(std::string_view s);
// A 10 x 10 area with a dot of radius 4.5 in `dot`, then `s` in the muted colour
// (wrapping at the area's edge).
void status_dot_label(ImU32 dot, std::string_view s);
// muted_label and status_dot_label for the program's own texts with inline marks
// (inline_text.hpp): a command in backquotes is set as code. Never for outside text.
// Tests find the whole text as marked_text_as_read gives it.
void muted_marked_label(std::string_view marked);
void status_dot_marked_label(ImU32 dot, std::string_view marked);
// A marked text as it reads: no marks, and a no-break space as a space.
std::string marked_text_as_read(std::string_view marked);
// A key in a box at least 180 wide (muted), then the value (heading colour), which
// reads in the direction of its first letter.
void key_value_row(std::string_view key, std::string_view value);
// A full-width box (corner radius 8, margins 14 x 10, no border) with wrapped text;
// then 8 points of space.
void colored_note(ImU32 fill, ImU32 text_colour, std::string_view s);
// The main action of a section: accent fill, strong white text; the darker accent
// while hovered. Disabled: drawn faded, never clicked.
bool primary_button(bool enabled, std::string_view label);
// A frameless button in the danger colour (for removing things).
bool secondary_button(std::string_view label);
// A plain button of the theme.
bool button(std::string_view label, bool enabled = true);
// Text in the link colour with a hand cursor; true when clicked.
bool link(std::string_view label);

// A label centred on the 30-point control that follows it on the same row; the
// control starts at the screen x `column` when it is given, else after the spacing.
void row_label(std::string_view label, float column = 0);

// Controls bound to the form. Each returns true when the user changed the value in
// this frame.
bool checkbox(std::string_view label, bool& value);
bool radio(std::string_view label, bool selected);
// Adjusts the field's text after each edit (through the ImGui callback's helpers).
using TextEditFilter = void (*)(ImGuiInputTextCallbackData* data);
// A single-line text field `width` points wide (less when the area is narrower);
// `hint` shows while it is empty. Right-to-left text in it reads right, with its caret
// and selection where its letters are drawn (bidi_field.hpp).
bool text_field(const char* id, std::string& value, float width, const char* hint = nullptr,
                TextEditFilter on_edit = nullptr);

// ImGui::BeginCombo `width` points wide whose label tests can find.
bool begin_combo(const char* id, const char* preview, float width);
// An entry of a combo box's list, shown selected when `selected`; true when clicked.
bool selectable(const char* label, bool selected);

// A busy indicator as high as an interactive widget: an arc that turns while frames
// are drawn.
void spinner();
// A bar across the area's width, filled to `fraction` (limited to 0 to 1), with its
// percentage written on it ("37%"). Tests find it by `id` (a "##" label) and read the
// percentage as a text.
void progress_bar(const char* id, float fraction);
// A bar across the area's width for work of unknown length: a short segment that runs
// along it, without text. Found by `id` in tests.
void busy_bar(const char* id);

// Shows a tooltip with `s` while the last item is hovered (also when it is disabled).
void tooltip_on_hover(std::string_view s);

}  // namespace corvane::settings::ui
