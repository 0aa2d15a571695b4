// The items of the last frame, by the text the user sees: every ImGui widget (through
// ImGui's item hooks) and every label our building blocks draw. Tests read it to click
// widgets by label; the window records nothing unless a registry is attached.
//
//   WidgetRegistry reg;
//   reg.attach(ImGui::GetCurrentContext());   // before the frame
//   ... frame ...
//   if (const WidgetInfo* save = reg.find("Save")) click(save->center());
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;

namespace corvane::settings {

struct WidgetInfo {
  enum class Kind { Item, Text };
  Kind kind = Kind::Item;
  unsigned id = 0;                       // ImGui's item id (0 for text)
  std::string label;                     // the visible part of the label (before "##")
  std::string full_label;                // the whole ImGui label ("##Name", "Save##bar")
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the item's rectangle, in points
  bool disabled = false;
  bool checkable = false;
  bool checked = false;
  bool visible = true;  // inside the clipping rectangle of its window when laid out

  float cx() const { return (x0 + x1) / 2; }
  float cy() const { return (y0 + y1) / 2; }
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

class WidgetRegistry {
 public:
  WidgetRegistry() = default;
  ~WidgetRegistry();
  WidgetRegistry(const WidgetRegistry&) = delete;
  WidgetRegistry& operator=(const WidgetRegistry&) = delete;

  // Records every frame of `ctx` from its next NewFrame on; EndFrame publishes it.
  void attach(ImGuiContext* ctx);
  void detach();

  // The items of the last ended frame, in layout order.
  const std::vector<WidgetInfo>& items() const { return last_; }
  // The last visible item or text with exactly this label (visible or whole), or nullptr.
  const WidgetInfo* find(std::string_view label, WidgetInfo::Kind kind = WidgetInfo::Kind::Item) const;
  const WidgetInfo* find_text(std::string_view label) const { return find(label, WidgetInfo::Kind::Text); }
  // Whether any text of the last frame contains `part`.
  bool any_text_contains(std::string_view part) const;
  // One line per item, for failure messages.
  std::string dump() const;
  // Called with the registry after each frame is published.
  std::function<void(const WidgetRegistry&)> published;

  // Called by the hooks.
  void on_new_frame();
  void on_end_frame();
  void on_item(unsigned id, float x0, float y0, float x1, float y1, bool disabled, bool visible);
  void on_item_info(unsigned id, const char* label, bool checkable, bool checked);
  // `full_label`: the whole label when it differs from the text ("Pairing##italic").
  void on_text(std::string_view text, float x0, float y0, float x1, float y1, bool visible,
               std::string_view full_label = {});

 private:
  ImGuiContext* ctx_ = nullptr;
  unsigned begin_hook_ = 0;
  unsigned end_hook_ = 0;
  std::vector<WidgetInfo> current_;
  std::vector<WidgetInfo> last_;
};

// The visible part of an ImGui label: the text before "##" ("Save##bar" -> "Save").
std::string_view visible_label(std::string_view label);

// Records a text our building blocks drew as the last item (a no-op unless a
// registry is attached to the current context).
void note_text_item(std::string_view text);
// Records a text painted straight onto the draw list at this rectangle (screen points);
// a non-empty `style` ("bold", "italic", "code") follows "##" in its whole label, so
// tests can ask for "Pairing##italic" while "Pairing" still finds it.
void note_drawn_text(std::string_view text, std::string_view style, float x0, float y0, float x1, float y1);
// Records the label (and selected state) of the item `id` for widgets that do not
// report them themselves (combo boxes, selectable entries).
void note_item_label(unsigned id, const char* label, bool checkable = false, bool checked = false);

}  // namespace corvane::settings
