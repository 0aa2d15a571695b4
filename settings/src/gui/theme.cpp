/*
 * Resets an ImGui style, then sets its sizes and colours. What is not named here keeps the value
 * of ImGui's defaults and its light palette, so the reset has to come first and the single
 * settings after it. Widgets may still push their own values over these while they draw.
 */
#include "gui/theme.hpp"

#include <imgui.h>

#include "gui/colors.hpp"

namespace corvane::settings {

void apply_theme(ImGuiStyle& style) {
  // A fresh style drops earlier changes, so applying the theme twice gives the same result as
  // applying it once.
  style = ImGuiStyle();
  ImGui::StyleColorsLight(&style);

  style.ItemSpacing = ImVec2(8, 8);
  style.ItemInnerSpacing = ImVec2(8, 6);
  // The height of a framed widget is the font size plus twice the vertical padding: 14 + 2 * 8 =
  // 30, which is WIDGET_HEIGHT. Changing one of them means changing the other.
  style.FramePadding = ImVec2(10, FRAME_PAD_Y);
  // Pop-ups and tooltips keep ImGui's own margin (the panels set theirs; borderless
  // child areas have none).
  style.WindowPadding = ImVec2(8, 8);
  style.CellPadding = ImVec2(8, 4);
  style.FrameRounding = 7;
  style.PopupRounding = 7;
  style.GrabRounding = 7;
  style.ChildRounding = 8;
  style.WindowRounding = 0;
  style.ScrollbarRounding = 7;
  style.ScrollbarSize = 10;
  // Buttons and fields are white on a white window, so this border is what outlines them.
  style.FrameBorderSize = 1;
  style.WindowBorderSize = 0;
  style.PopupBorderSize = 1;
  style.ChildBorderSize = 0;
  style.TabRounding = 7;
  style.SelectableTextAlign = ImVec2(0, 0.5f);

  using namespace color;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = vec4(text);
  c[ImGuiCol_TextDisabled] = vec4(muted);
  c[ImGuiCol_WindowBg] = vec4(white);
  // Transparent, so a child area shows whatever is painted behind it.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = vec4(white);
  c[ImGuiCol_Border] = vec4(border);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = vec4(white);
  c[ImGuiCol_FrameBgHovered] = vec4(faint);
  c[ImGuiCol_FrameBgActive] = vec4(accent_tint);
  c[ImGuiCol_Button] = vec4(white);
  c[ImGuiCol_ButtonHovered] = vec4(faint);
  c[ImGuiCol_ButtonActive] = vec4(accent_tint);
  c[ImGuiCol_Header] = vec4(accent_tint);
  c[ImGuiCol_HeaderHovered] = vec4(faint);
  c[ImGuiCol_HeaderActive] = vec4(accent_tint);
  c[ImGuiCol_CheckMark] = vec4(accent);
  c[ImGuiCol_SliderGrab] = vec4(accent);
  c[ImGuiCol_SliderGrabActive] = vec4(accent_hover);
  c[ImGuiCol_TextSelectedBg] = vec4(accent_tint);
  c[ImGuiCol_Separator] = vec4(border);
  c[ImGuiCol_SeparatorHovered] = vec4(border_hover);
  c[ImGuiCol_SeparatorActive] = vec4(accent);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = vec4(border_hover);
  c[ImGuiCol_ScrollbarGrabHovered] = vec4(muted);
  c[ImGuiCol_ScrollbarGrabActive] = vec4(muted);
  c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableRowBgAlt] = vec4(faint);
  c[ImGuiCol_TableBorderLight] = vec4(border);
  c[ImGuiCol_TableBorderStrong] = vec4(border);
  c[ImGuiCol_TableHeaderBg] = vec4(faint);
  c[ImGuiCol_NavHighlight] = vec4(accent);
  // The resize grips are made invisible in each of their three states.
  c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ResizeGripHovered] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ResizeGripActive] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.06f, 0.09f, 0.16f, 0.35f);
}

}  // namespace corvane::settings
