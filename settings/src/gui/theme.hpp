// The program's one visual theme: a light style with the palette of colors.hpp,
// spacing 8 x 8, button margins 14 x 7, interactive widgets 30 points high, corner
// radius 7, 1-point borders.
#pragma once

struct ImGuiStyle;

namespace corvane::settings {

// Replaces `style` with the theme (sizes in points).
void apply_theme(ImGuiStyle& style);

// Frame padding of buttons (14 x 8: 30 points high with the 14-point body font).
inline constexpr float BUTTON_PAD_X = 14.0f;
inline constexpr float FRAME_PAD_Y = 8.0f;
inline constexpr float WIDGET_HEIGHT = 30.0f;

}  // namespace corvane::settings
