/*
 * Runs the program's `app_update` in an ImGui context that has no window or renderer behind it,
 * and reads the results back. Input methods queue mouse, key or text events and then draw frames,
 * because ImGui takes in queued events only when a frame starts. During a frame the attached
 * registry notes the widgets, and after it the draw data stays available for the colour and glyph
 * queries. Glyphs a frame lacked are baked once it has ended, so they show from the next one.
 * Queries describe the last frame only, and each method selects its own context first, since
 * ImGui's current context is global.
 */
#include "gui_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "gui/fonts.hpp"
#include "gui/frame_update.hpp"
#include "gui/theme.hpp"

namespace corvane::settings::testing {

GuiHarness::GuiHarness(SettingsApp app, Host host, ImVec2 size)
    : app_(std::move(app)), host_(std::move(host)), size_(size) {
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  // Without these two names ImGui keeps no layout or log file, so one test's window state can't
  // reach the next.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = size_;
  apply_theme(ImGui::GetStyle());
  // The wishes live outside this object, so they are cleared before the first atlas is built.
  reset_glyph_wishes();
  build_fonts(*io.Fonts, 1.0f);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Fetching the pixels builds the atlas, which must exist before the first NewFrame. The pixels
  // themselves go unused, and the texture id is a mere placeholder because nothing is rendered.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  // A host that brings its own make_texture keeps it; otherwise every image gets the same made-up
  // handle.
  if (!host_.make_texture) host_.make_texture = [](const RgbaImage&) { return std::optional<std::uint32_t>(2); };
  registry_.attach(ctx_);
}

GuiHarness::~GuiHarness() {
  // The registry was attached to this context, so it lets go while the context still exists.
  registry_.detach();
  ImGui::DestroyContext(ctx_);
}

void GuiHarness::frame(int n) {
  ImGui::SetCurrentContext(ctx_);
  for (int i = 0; i < n; ++i) {
    ImGuiIO& io = ImGui::GetIO();
    // Set anew for each frame, so a resize() takes effect from the next one.
    io.DisplaySize = size_;
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    last_delay_ = app_update(app_, host_);
    ImGui::Render();
    // Must follow Render: ImGui locks the atlas between NewFrame and the end of the frame.
    bake_wanted_glyphs();
  }
}

void GuiHarness::frame_after(float seconds) {
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = size_;
  // ImGui demands a time step above zero. A delay of 150 ms is passed as 0.15.
  io.DeltaTime = seconds;
  ImGui::NewFrame();
  last_delay_ = app_update(app_, host_);
  ImGui::Render();
  bake_wanted_glyphs();
}

void GuiHarness::bake_wanted_glyphs() {
  // No new wishes leaves the atlas alone. Otherwise it is rebuilt whole, which moves glyphs and
  // ends the life of pointers into it.
  if (!take_glyph_wishes(extra_)) return;
  ImGuiIO& io = ImGui::GetIO();
  build_fonts(*io.Fonts, 1.0f, extra_);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
}

void GuiHarness::frame_of(const std::function<void()>& content) {
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = size_;
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size_);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
  ImGui::Begin("##blocks", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  // Begin has already taken the padding, so popping it here leaves windows opened by `content`
  // with the theme's own.
  ImGui::PopStyleVar();
  content();
  ImGui::End();
  ImGui::Render();
  bake_wanted_glyphs();
}

namespace {

// Twice the signed area of the triangle (a, b, p): its sign tells the side of p.
float side(ImVec2 a, ImVec2 b, ImVec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Accepts either winding, and points on an edge. For (0,0), (10,0), (0,10) and p = (2,2) the sides
// are 20, 60 and 20; the reverse order makes all three negative.
bool inside(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, ImVec2 p) {
  const float s1 = side(a.pos, b.pos, p), s2 = side(b.pos, c.pos, p), s3 = side(c.pos, a.pos, p);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

}  // namespace

// Texture coordinates are compared with the atlas as it is now, so the last frame must have been
// drawn after the latest bake. This holds for the glyph queries too.
std::optional<ImU32> GuiHarness::colour_at(ImVec2 p) const {
  ImGui::SetCurrentContext(ctx_);
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return std::nullopt;
  // Shapes sample the font atlas's white pixel; glyphs sample elsewhere and are skipped.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  const auto solid = [&](const ImDrawVert& v) {
    return v.uv.x == white.x && v.uv.y == white.y && (v.col >> IM_COL32_A_SHIFT) == 0xFF;
  };
  std::optional<ImU32> found;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      const ImVec4& clip = cmd.ClipRect;
      // The clip rectangle includes its left and top edges but not its right and bottom ones.
      if (p.x < clip.x || p.y < clip.y || p.x >= clip.z || p.y >= clip.w) continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert& a = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
        const ImDrawVert& b = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i + 1]];
        const ImDrawVert& c = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i + 2]];
        if (!solid(a) || !solid(b) || !solid(c) || a.col != b.col || b.col != c.col) continue;
        // No early return: lists and triangles come in painting order, so the last hit is the one
        // on top.
        if (inside(a, b, c, p)) found = a.col;
      }
    }
  }
  return found;
}

bool GuiHarness::draws_replacement_glyph() const {
  ImGui::SetCurrentContext(ctx_);
  const ImDrawData* data = ImGui::GetDrawData();
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (!data) return false;
  std::vector<ImVec2> corners;
  for (const ImFont* f : atlas->Fonts) {
    // Exact comparison works because ImGui copies a glyph's coordinates into its vertices
    // unchanged.
    if (f->FallbackGlyph) corners.emplace_back(f->FallbackGlyph->U0, f->FallbackGlyph->V0);
  }
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      for (const ImVec2& c : corners) {
        if (v.uv.x == c.x && v.uv.y == c.y) return true;
      }
    }
  }
  return false;
}

std::vector<GuiHarness::DrawnGlyph> GuiHarness::drawn_glyph_boxes(const WidgetInfo& w) const {
  ImGui::SetCurrentContext(ctx_);
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return {};
  // Each glyph's place in the atlas names it.
  std::map<std::pair<float, float>, const ImFontGlyph*> by_corner;
  for (const ImFont* f : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& g : f->Glyphs) by_corner.emplace(std::pair{g.U0, g.V0}, &g);
  }
  // A glyph is a quad whose corners sample its place: (U0, V0), (U1, V0), (U1, V1).
  std::vector<DrawnGlyph> found;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
    // Steps by one vertex, not four, since shapes between the glyphs can shift where a quad
    // starts.
    for (int i = 0; i + 3 < v.Size; ++i) {
      const auto it = by_corner.find({v[i].uv.x, v[i].uv.y});
      if (it == by_corner.end()) continue;
      const ImFontGlyph& g = *it->second;
      if (v[i + 1].uv.x != g.U1 || v[i + 1].uv.y != g.V0 || v[i + 2].uv.x != g.U1 || v[i + 2].uv.y != g.V1) continue;
      const float cx = (v[i].pos.x + v[i + 2].pos.x) / 2, cy = (v[i].pos.y + v[i + 2].pos.y) / 2;
      // The centre decides, so a glyph slightly over the edge still counts. Subtracting X0 gives
      // the pen position: drawn at 101 with X0 = 1 and AdvanceX = 8, it spans 100 to 108. This
      // assumes text at its font's baked size.
      if (cx >= w.x0 && cx <= w.x1 && cy >= w.y0 && cy <= w.y1)
        found.push_back({static_cast<char32_t>(g.Codepoint), v[i].pos.x - g.X0, v[i].pos.x - g.X0 + g.AdvanceX});
    }
  }
  // Only x is compared, so the order reads as text for a widget of one line.
  std::ranges::sort(found, [](const DrawnGlyph& a, const DrawnGlyph& b) { return a.x0 < b.x0; });
  return found;
}

std::u32string GuiHarness::drawn_glyphs(const WidgetInfo& w) const {
  std::u32string out;
  for (const DrawnGlyph& g : drawn_glyph_boxes(w)) out.push_back(g.c);
  return out;
}

std::size_t GuiHarness::extra_glyph_count() const {
  std::size_t n = 0;
  for (const auto& list : extra_) n += list.size();
  return n;
}

bool GuiHarness::has(std::string_view label) const { return registry_.find(label) != nullptr; }

const WidgetInfo& GuiHarness::widget(std::string_view label) const {
  const WidgetInfo* found = registry_.find(label);
  if (!found) {
    ADD_FAILURE() << "no widget \"" << label << "\" in the last frame:\n" << registry_.dump();
    // The failure doesn't stop the test, so the caller still needs an object that outlives this
    // call.
    static const WidgetInfo none;
    return none;
  }
  return *found;
}

void GuiHarness::move_to(float x, float y) {
  ImGui::SetCurrentContext(ctx_);
  ImGui::GetIO().AddMousePosEvent(x, y);
  frame();
}

void GuiHarness::click(std::string_view label) { click(widget(label)); }

void GuiHarness::click(const WidgetInfo& target) {
  const WidgetInfo w = target;  // the registry changes with the next frame
  // The pointer arrives a frame before the press, so the widget is already hovered when the button
  // goes down.
  move_to(w.cx(), w.cy());
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  frame();
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  frame(2);  // the frame of the click, and one that shows its outcome
}

void GuiHarness::drag(ImVec2 from, ImVec2 to) {
  move_to(from.x, from.y);
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  frame();
  constexpr int STEPS = 4;
  for (int i = 1; i <= STEPS; ++i) {
    // From x = 100 to 200 the stops are 125, 150, 175 and 200, so the release happens exactly at
    // `to`.
    const float t = static_cast<float>(i) / STEPS;
    move_to(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
  }
  ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
  frame(2);
}

void GuiHarness::ctrl_click(std::string_view label) {
  ImGui::SetCurrentContext(ctx_);
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
  // Ctrl stays down through all four frames of the click.
  click(label);
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
  frame();
}

void GuiHarness::press(ImGuiKey key) {
  ImGui::SetCurrentContext(ctx_);
  ImGui::GetIO().AddKeyEvent(key, true);
  frame();
  ImGui::GetIO().AddKeyEvent(key, false);
  frame(2);
}

void GuiHarness::type(std::string_view text) {
  ImGui::SetCurrentContext(ctx_);
  // The copy supplies the terminating zero that a string_view may lack. The text goes to whichever
  // field has the focus.
  ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
  frame(2);
}

void GuiHarness::replace_text(std::string_view label, std::string_view text) {
  click(label);
  ImGui::SetCurrentContext(ctx_);
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_A, true);
  frame();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_A, false);
  // Ctrl must be up before type(), as ImGui's text fields ignore characters while it is held.
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
  frame();
  // Deleting first means that an empty `text` clears the field.
  press(ImGuiKey_Delete);
  type(text);
}

}  // namespace corvane::settings::testing
