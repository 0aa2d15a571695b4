// The item hooks that Dear ImGui calls for every item it lays out while
// g.TestEngineHookItems is on, and the registry they feed. Compiled into the ImGui
// target, which calls them.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>

#include "gui/widget_registry.hpp"

namespace corvane::settings {

namespace {
// The context's TestEngine pointer holds the registry. Without a context or an attached registry
// this gives null, and the hooks and note functions then record nothing.
WidgetRegistry* registry_of(ImGuiContext* ctx) { return ctx ? static_cast<WidgetRegistry*>(ctx->TestEngine) : nullptr; }
}  // namespace

// Cuts at the first "##": "Save##bar" gives "Save", and "##navigation" gives an empty label.
std::string_view visible_label(std::string_view label) {
  const auto hashes = label.find("##");
  return hashes == std::string_view::npos ? label : label.substr(0, hashes);
}

// detach() writes to the context, so the context must still exist here unless the registry was
// detached before.
WidgetRegistry::~WidgetRegistry() { detach(); }

// `ctx` must not be null. Detaching first keeps a second attach from leaving hooks behind in the
// earlier context.
void WidgetRegistry::attach(ImGuiContext* ctx) {
  detach();
  ctx_ = ctx;
  ctx->TestEngine = this;
  ctx->TestEngineHookItems = true;
  ImGuiContextHook begin;
  begin.Type = ImGuiContextHookType_NewFramePre;
  // The callbacks capture nothing, as ImGui stores them as plain function pointers; they find the
  // registry through the context instead.
  begin.Callback = [](ImGuiContext* c, ImGuiContextHook*) {
    if (WidgetRegistry* r = registry_of(c)) r->on_new_frame();
  };
  begin_hook_ = ImGui::AddContextHook(ctx, &begin);
  ImGuiContextHook end;
  end.Type = ImGuiContextHookType_EndFramePost;
  end.Callback = [](ImGuiContext* c, ImGuiContextHook*) {
    if (WidgetRegistry* r = registry_of(c)) r->on_end_frame();
  };
  end_hook_ = ImGui::AddContextHook(ctx, &end);
}

void WidgetRegistry::detach() {
  // Once detached, ctx_ is null and further calls do nothing.
  if (!ctx_) return;
  ImGui::RemoveContextHook(ctx_, begin_hook_);
  ImGui::RemoveContextHook(ctx_, end_hook_);
  ctx_->TestEngine = nullptr;
  ctx_->TestEngineHookItems = false;
  ctx_ = nullptr;
}

void WidgetRegistry::on_new_frame() { current_.clear(); }

void WidgetRegistry::on_end_frame() {
  // Queries read last_, which stays unchanged while the next frame fills current_. The copy comes
  // before published(), so that callback already sees the finished frame.
  last_ = current_;
  if (published) published(*this);
}

// The label is not known yet when an item is added; on_item_info fills it in afterwards, matched
// by id.
void WidgetRegistry::on_item(unsigned id, float x0, float y0, float x1, float y1, bool disabled, bool visible) {
  WidgetInfo w;
  w.id = id;
  w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
  w.disabled = disabled;
  w.visible = visible;
  current_.push_back(std::move(w));
}

void WidgetRegistry::on_item_info(unsigned id, const char* label, bool checkable, bool checked) {
  // Searched from the back so that the newest item with this id gets the label, as an id can occur
  // more than once in a frame. When no item matches, the information is dropped.
  for (auto it = current_.rbegin(); it != current_.rend(); ++it) {
    if (it->kind == WidgetInfo::Kind::Item && it->id == id) {
      it->full_label = label ? label : "";
      it->label = std::string(visible_label(it->full_label));
      it->checkable = checkable;
      it->checked = checked;
      return;
    }
  }
}

void WidgetRegistry::on_text(std::string_view text, float x0, float y0, float x1, float y1, bool visible,
                             std::string_view full_label) {
  WidgetInfo w;
  w.kind = WidgetInfo::Kind::Text;
  w.label = std::string(text);
  // Without a full label the plain text serves as both, so find() matches it either way.
  w.full_label = full_label.empty() ? w.label : std::string(full_label);
  w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
  w.visible = visible;
  current_.push_back(std::move(w));
}

// Looks at the last finished frame and matches either the visible or the full label. Hidden
// entries are passed over, and of several matches the last one laid out wins. The pointer goes
// into last_, so it must not be kept past the next end of frame.
const WidgetInfo* WidgetRegistry::find(std::string_view label, WidgetInfo::Kind kind) const {
  const WidgetInfo* found = nullptr;
  for (const WidgetInfo& w : last_) {
    if (w.kind == kind && w.visible && (w.label == label || w.full_label == label)) found = &w;
  }
  return found;
}

// Unlike find(), this also counts text that is clipped out of view.
bool WidgetRegistry::any_text_contains(std::string_view part) const {
  return std::any_of(last_.begin(), last_.end(), [&](const WidgetInfo& w) {
    return w.kind == WidgetInfo::Kind::Text && w.label.find(part) != std::string::npos;
  });
}

std::string WidgetRegistry::dump() const {
  std::string out;
  for (const WidgetInfo& w : last_) {
    char line[160];
    // Only the fixed part goes through the bounded buffer; the label is appended separately, so a
    // long one is not cut.
    std::snprintf(line, sizeof line, "%s %08x [%.0f,%.0f %.0fx%.0f]%s%s%s ",
                  w.kind == WidgetInfo::Kind::Text ? "text" : "item", w.id, w.x0, w.y0, w.width(), w.height(),
                  w.disabled ? " disabled" : "", w.checked ? " checked" : "", w.visible ? "" : " hidden");
    out += line;
    out += w.label;
    out += '\n';
  }
  return out;
}

void note_text_item(std::string_view text) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  WidgetRegistry* r = registry_of(ctx);
  if (!r) return;
  // Takes the rectangle of the last item, so this must be called right after the text was laid out
  // and before any other item.
  const ImRect& rect = ctx->LastItemData.Rect;
  const bool visible = ctx->CurrentWindow && ctx->CurrentWindow->ClipRect.Overlaps(rect);
  r->on_text(text, rect.Min.x, rect.Min.y, rect.Max.x, rect.Max.y, visible);
}

void note_drawn_text(std::string_view text, std::string_view style, float x0, float y0, float x1, float y1) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  WidgetRegistry* r = registry_of(ctx);
  if (!r) return;
  const bool visible = ctx->CurrentWindow && ctx->CurrentWindow->ClipRect.Overlaps(ImRect(x0, y0, x1, y1));
  // The style becomes a "##" suffix: "Save" drawn in bold is recorded with the full label
  // "Save##bold", so it can be found by either form.
  const std::string full = style.empty() ? std::string() : std::string(text) + "##" + std::string(style);
  r->on_text(text, x0, y0, x1, y1, visible, full);
}

void note_item_label(unsigned id, const char* label, bool checkable, bool checked) {
  if (WidgetRegistry* r = registry_of(ImGui::GetCurrentContext())) r->on_item_info(id, label, checkable, checked);
}

}  // namespace corvane::settings

// ImGui's hook entry points.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* item_data) {
  auto* r = corvane::settings::registry_of(ctx);
  if (!r) return;
  // Without item data, the flags in force for the current item tell whether it is disabled.
  const bool disabled = item_data ? (item_data->InFlags & ImGuiItemFlags_Disabled) != 0
                                  : (ctx->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  const bool visible = ctx->CurrentWindow && ctx->CurrentWindow->ClipRect.Overlaps(bb);
  r->on_item(id, bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y, disabled, visible);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
  if (auto* r = corvane::settings::registry_of(ctx)) {
    r->on_item_info(id, label, (flags & ImGuiItemStatusFlags_Checkable) != 0,
                    (flags & ImGuiItemStatusFlags_Checked) != 0);
  }
}

// ImGui's test hooks need this symbol to link; log output is dropped.
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

// Null tells ImGui that there is no debug label for the id.
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
