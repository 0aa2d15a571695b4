/*
 * Writes recorded widgets as tab-separated lines and reads such lines back. dump_widgets_to
 * installs the writer as the registry's publish callback, so the file is rewritten with each
 * published frame. The two directions share one layout of seven fields and must change together.
 */
#include "gui/widget_dump.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <span>

#include "corvane/core/atomic_file.hpp"
#include "gui/fonts.hpp"

namespace corvane::settings {

std::string format_widget_dump(const std::vector<WidgetInfo>& items) {
  std::string out;
  for (const WidgetInfo& w : items) {
    if (!w.visible || (w.label.empty() && w.full_label.empty())) continue;
    std::string label = w.full_label.empty() ? w.label : w.full_label;
    // Tabs separate fields and newlines separate records, so inside a label they become spaces;
    // reading back does not restore them.
    for (char& c : label) {
      if (c == '\t' || c == '\n') c = ' ';
    }
    // Coordinates are rounded to whole points (10.6 is written as 11). The id and `checkable` are
    // not written, so parsed items keep the defaults for them.
    out += fmt::format("{}\t{}\t{:.0f}\t{:.0f}\t{:.0f}\t{:.0f}\t{}{}\n",
                       w.kind == WidgetInfo::Kind::Text ? "text" : "item", label, w.x0, w.y0, w.x1, w.y1,
                       w.disabled ? "d" : "", w.checked ? "c" : "");
  }
  return out;
}

std::vector<WidgetInfo> parse_widget_dump(std::string_view text) {
  std::vector<WidgetInfo> items;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final newline the last line takes the rest, and the empty remainder ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string> f;
    std::size_t at = 0;
    for (;;) {
      const auto tab = line.find('\t', at);
      f.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    // A line without flags ends in a tab, and the empty field after it still counts as the
    // seventh. An empty line yields one field and is skipped.
    if (f.size() != 7) continue;
    WidgetInfo w;
    w.kind = f[0] == "text" ? WidgetInfo::Kind::Text : WidgetInfo::Kind::Item;
    w.full_label = f[1];
    w.label = std::string(visible_label(f[1]));
    w.x0 = std::strtof(f[2].c_str(), nullptr);
    w.y0 = std::strtof(f[3].c_str(), nullptr);
    w.x1 = std::strtof(f[4].c_str(), nullptr);
    w.y1 = std::strtof(f[5].c_str(), nullptr);
    w.disabled = f[6].find('d') != std::string::npos;
    w.checked = f[6].find('c') != std::string::npos;
    items.push_back(std::move(w));
  }
  return items;
}

void dump_widgets_to(WidgetRegistry& registry, const std::filesystem::path& path) {
  // The path is captured by value because the callback outlives this call. A callback set earlier
  // is replaced.
  registry.published = [path](const WidgetRegistry& r) {
    std::string text = format_widget_dump(r.items());
    // It has seven fields too, so the parser accepts it. The name starts with "##", so its visible
    // label is empty and only the whole label identifies it.
    if (frame_awaits_glyphs()) text += fmt::format("text\t{}\t0\t0\t0\t0\t\n", GLYPHS_PENDING);
    const auto bytes = std::as_bytes(std::span(text));
    write_file_atomically(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                          FileAccess::Normal);
  };
}

}  // namespace corvane::settings
