// The program's palette (opaque sRGB), as ImGui colours.
#pragma once

#include <imgui.h>

#include <cstdint>

namespace corvane::settings::color {

// 0xRRGGBB as an opaque ImGui colour.
constexpr ImU32 rgb(std::uint32_t hex) { return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF); }
inline ImVec4 vec4(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

inline constexpr ImU32 text = rgb(0x0F172A);   // all text, headings, values
inline constexpr ImU32 muted = rgb(0x64748B);  // descriptions, keys, captions
inline constexpr ImU32 accent = rgb(0x6366F1);
inline constexpr ImU32 accent_hover = rgb(0x4F46E5);
inline constexpr ImU32 accent_tint = rgb(0xEEF2FF);
inline constexpr ImU32 success = rgb(0x15803D);
inline constexpr ImU32 error = rgb(0xDC2626);
inline constexpr ImU32 error_fill = rgb(0xFEF2F2);
inline constexpr ImU32 warning = rgb(0xB45309);
inline constexpr ImU32 warning_fill = rgb(0xFFFBEB);
inline constexpr ImU32 warning_border = rgb(0xFDE68A);
inline constexpr ImU32 border = rgb(0xE2E8F0);
inline constexpr ImU32 border_hover = rgb(0xCBD5E1);
inline constexpr ImU32 faint = rgb(0xF1F5F9);  // hovered fills, striped rows
inline constexpr ImU32 white = rgb(0xFFFFFF);
inline constexpr ImU32 page = rgb(0xF5F7FB);        // central panel
inline constexpr ImU32 navigation = rgb(0x0F172A);  // navigation panel
inline constexpr ImU32 nav_hover = rgb(0x1E293B);
inline constexpr ImU32 nav_text = rgb(0xCBD5E1);
inline constexpr ImU32 log_text = rgb(0xE2E8F0);

}  // namespace corvane::settings::color
