// The note about a configuration file that could not be read: the reader's position
// line and message as wrapping text, and the quoted source line in the monospace font
// with the carets placed under the very characters they mark (measured in that font,
// so wide characters and tabs do not shift them).
#pragma once

#include <imgui.h>

#include <string_view>

namespace corvane::settings::ui {

// Like colored_note, with the source snippet of `text` (document/error_snippet.hpp),
// when it has one, drawn as code.
void error_note(ImU32 fill, ImU32 text_colour, std::string_view text);

}  // namespace corvane::settings::ui
