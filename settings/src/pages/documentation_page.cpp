/*
 * Lays out the built-in guide as a header row above a content panel with an outline beside it. The
 * state lives in SettingsApp: the search field edits doc_query, and a search or a click in the
 * outline can leave a block index in doc_scroll_to, which render_doc_sections takes and clears as
 * it draws the blocks. The header and the outline run before the content, so a request is served
 * in the frame that made it.
 */
#include "pages/documentation_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "docs/builtin_docs.hpp"
#include "docs/doc_outline.hpp"
#include "docs/doc_search.hpp"
#include "docs/markdown_file.hpp"
#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/theme.hpp"
#include "gui/widgets.hpp"
#include "pages/doc_blocks_view.hpp"
#include "paths/open_shell.hpp"
#include "system/temporary_folder.hpp"

namespace corvane::settings {
namespace {

constexpr const char* OPEN_MARKDOWN = "Open as Markdown";
constexpr float SEARCH_WIDTH = 220;
constexpr float OUTLINE_WIDTH = 190;
constexpr float OUTLINE_GAP = 12;
// The content panel's inner margins: left, right, top, bottom.
constexpr float PANEL_LEFT = 26, PANEL_TOP = 18, PANEL_BOTTOM = 8;
// Room left of the text inside the scroll area for the search mark (ImGui clips half
// of a window's padding).
constexpr float MARK_ROOM = 12;

void open_markdown(SettingsApp& app, const Host& host) {
  auto file =
      markdown_file_to_open(BUILTIN_DOCS, host.main_program.own_folder, temporary_folder(), app.doc_markdown_folder);
  if (!file) {
    app.status_message = StatusMessage{false, file.error()};
    return;
  }
  open_path(*file);
}

// A frameless entry of the outline: the heading's text, wrapped within the column.
bool outline_entry(const OutlineEntry& entry) {
  // The block index keeps the IDs apart when two headings share their text: "Setup" at blocks 4
  // and 9 gives "Setup##outline4" and "Setup##outline9".
  const std::string id = entry.text + "##outline" + std::to_string(entry.block);
  const ImVec2 pad(6, 3);
  // The height measurement and the drawing below must use this same wrap width, or the clickable
  // area would not fit the drawn lines. The floor of 1 matters because ImGui takes a width of 0 as
  // no wrapping.
  const float wrap = std::max(1.0f, ui::available_width() - 2 * pad.x);
  const ImVec2 text = ImGui::CalcTextSize(entry.text.c_str(), nullptr, false, wrap);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(ui::available_width(), text.y + 2 * pad.y));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // An invisible button paints nothing itself, so the hover fill goes in here, before the text
    // that must lie over it.
    dl->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), color::faint, 6);
  }
  want_glyphs(entry.text);
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + pad.x, at.y + pad.y), color::text,
              entry.text.c_str(), nullptr, wrap);
  return clicked;
}

void outline(SettingsApp& app) {
  ui::text("ON THIS PAGE", color::muted, Face::Bold, 11);
  // The style's vertical spacing is subtracted because ImGui already puts it after the title.
  ui::add_space(4 - ImGui::GetStyle().ItemSpacing.y);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 2));
  for (const OutlineEntry& entry : doc_outline(app.doc_blocks)) {
    if (outline_entry(entry)) app.doc_scroll_to = entry.block;
  }
  ImGui::PopStyleVar();
}

}  // namespace

// An available width of 1000 gives 750, leaving 250 for the gap of 12 and the outline's 190. Below
// 550 the panel stays 300 wide.
float docs_panel_width(float available) { return std::max(available - 250, 300.0f); }

void docs_header(SettingsApp& app, const Host& host) {
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_width = ui::available_width();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float controls = SEARCH_WIDTH + spacing + ui::button_width(OPEN_MARKDOWN);

  ImGui::BeginGroup();
  {
    // With a row of 800 and controls of 360 the title gets 424 and ends 16 short of the search
    // field.
    ui::ScopedWidth title_width(std::max(120.0f, row_width - controls - 16));
    ui::page_heading("Documentation");
    ui::muted_label("What Corvane can do and how to set it up.");
  }
  ImGui::EndGroup();
  // This asks about the last item, which is the group only until something else is drawn.
  const float title_height = ImGui::GetItemRectSize().y;

  // The search field and the button at the right end, centred on the title.
  const float y = row.y + std::max(0.0f, (title_height - WIDGET_HEIGHT) / 2);
  ImGui::SetCursorScreenPos(ImVec2(row.x + std::max(0.0f, row_width - controls), y));
  const bool changed = ui::text_field("##Find in documentation", app.doc_query, SEARCH_WIDTH, "Find in documentation");
  // Pressing Enter deactivates the field, so it can repeat the search on unchanged text; leaving
  // the field by a mouse click does not. IsItemDeactivated refers to the last item, so this has to
  // follow the text field directly.
  const bool entered =
      ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter));
  if (changed || entered) search_docs(app.doc_blocks, app.doc_query, app.doc_scroll_to);
  ImGui::SameLine();
  if (ui::button(OPEN_MARKDOWN)) open_markdown(app, host);

  // Continues at the left edge, below the taller of the title and the controls. The empty Dummy
  // then registers that position, since moving the cursor alone does not count as content in
  // ImGui.
  ImGui::SetCursorScreenPos(ImVec2(row.x, std::max(row.y + title_height, y + WIDGET_HEIGHT)));
  ImGui::Dummy(ImVec2(0, 0));
}

void docs_body(SettingsApp& app) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float panel_width = docs_panel_width(ui::available_width());
  const float height = std::max(1.0f, ImGui::GetContentRegionAvail().y);
  // For a height of 600 the scroll area is 570 high and the panel ends at 596, 4 short of the
  // space available.
  const float inner_height = std::max(1.0f, height - PANEL_TOP - 12);
  const ImVec2 panel_end(at.x + panel_width, at.y + PANEL_TOP + inner_height + PANEL_BOTTOM);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Painted on the parent's draw list; the child over it has no background of its own, so the
  // panel shows through.
  dl->AddRectFilled(at, panel_end, color::white, 10);
  dl->AddRect(at, panel_end, color::border, 10, 0, 1.0f);

  // The outline first, so that a click on it scrolls the content in the same frame.
  ImGui::SetCursorScreenPos(ImVec2(at.x + panel_width + OUTLINE_GAP, at.y));
  if (ImGui::BeginChild("##contents", ImVec2(OUTLINE_WIDTH, panel_end.y - at.y), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoBackground)) {
    outline(app);
  }
  // ImGui requires EndChild whatever BeginChild returned, so it stands outside the condition.
  ImGui::EndChild();

  // The scroll area: W - 40 wide for the text, with a little room on its left for the
  // search mark.
  ImGui::SetCursorScreenPos(ImVec2(at.x + PANEL_LEFT - MARK_ROOM, at.y + PANEL_TOP));
  // BeginChild reads the padding as it opens, so the style can be popped straight after and does
  // not reach what is drawn inside. Without AlwaysUseWindowPadding a child without a border would
  // ignore it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(MARK_ROOM, 0));
  const bool open = ImGui::BeginChild("##docs", ImVec2(panel_width - 40 + MARK_ROOM, inner_height),
                                      ImGuiChildFlags_AlwaysUseWindowPadding, ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  // While the child is clipped the blocks are skipped, and a pending doc_scroll_to waits for a
  // frame that draws them.
  if (open) {
    ui::ScopedWidth text_width(panel_width - 60);
    render_doc_sections(app.doc_blocks, app.doc_query, app.doc_scroll_to);
  }
  ImGui::EndChild();

  ImGui::SetCursorScreenPos(ImVec2(at.x, panel_end.y));
  ImGui::Dummy(ImVec2(0, 0));
}

void draw_documentation_page(SettingsApp& app, const Host& host) {
  docs_header(app, host);
  ui::add_space(14);
  docs_body(app);
}

}  // namespace corvane::settings
