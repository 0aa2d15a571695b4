#include "pages/doc_blocks_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "docs/doc_search.hpp"
#include "docs/inline_runs.hpp"
#include "docs/table_columns.hpp"
#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/inline_text.hpp"
#include "gui/layout.hpp"
#include "gui/widget_registry.hpp"
#include "gui/widgets.hpp"

namespace corvane::settings {
namespace {

constexpr ImU32 BODY_TEXT = color::rgb(0x334155);  // paragraphs and list items
constexpr float MARKER_BOX = 18;
constexpr float COLUMN_GAP = 18;
constexpr float MIN_COLUMN = 80;

void heading(const doc::Heading& h) {
  const float size = h.level == 1 ? 26 : h.level == 2 ? 20 : 16;
  ui::text(h.text, color::text, Face::Bold, size, true);
  if (h.level == 2) {
    // The rule under a section heading.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ui::available_width();
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + width, at.y + 1), color::border);
    ImGui::Dummy(ImVec2(width, 1));
  }
}

void list(const doc::List& l) {
  const float line = ui::inline_line_height(BODY_SIZE);
  ImFont* marker_font = font(Face::Bold, BODY_SIZE);
  const float marker_height = marker_font->FontSize * ImGui::GetIO().FontGlobalScale;
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    // Items are numbered from 1 whatever numbers the text used.
    const std::string marker = l.ordered ? std::to_string(i + 1) + "." : "\u2022";
    ImGui::PushID(static_cast<int>(i));
    // 6 points in from the text's left edge.
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const ImVec2 box(row.x + 6, row.y);
    ImGui::SetCursorScreenPos(box);
    ImGui::Dummy(ImVec2(MARKER_BOX, MARKER_BOX));
    const ImVec2 size = marker_font->CalcTextSizeA(marker_height, FLT_MAX, 0, marker.c_str());
    // Centred in its box, on the first line of the item.
    const ImVec2 p(box.x + (MARKER_BOX - size.x) / 2, box.y + (line - marker_height) / 2);
    ImGui::GetWindowDrawList()->AddText(marker_font, marker_height, p, color::accent, marker.c_str());
    note_drawn_text(marker, "marker", p.x, p.y, p.x + size.x, p.y + marker_height);
    ImGui::SameLine();
    ImGui::BeginGroup();
    ui::inline_text(l.items[i], BODY_SIZE, BODY_TEXT);
    ImGui::EndGroup();
    ImGui::PopID();
  }
}

void quote(const doc::Quote& q) {
  {
    ui::Frame frame({color::accent_tint, 0, 8, ImVec2(14, 10)});
    ui::inline_text(q.text, BODY_SIZE, color::text);
  }
}

void code(const doc::Code& c) {
  {
    ui::Frame frame({color::navigation, 0, 8, ImVec2(14, 10)});
    ScopedFont mono(Face::Mono, MONO_SIZE);
    const char* b = c.text.data();
    const char* e = b + c.text.size();
    const ImVec2 text = ImGui::CalcTextSize(b, e);
    const float width = std::max(1.0f, ui::available_width());
    // Long lines scroll sideways; the bar takes room below the text only when needed.
    const float bar = text.x > width ? ImGui::GetStyle().ScrollbarSize : 0;
    ImGui::BeginChild("##code", ImVec2(width, std::max(1.0f, text.y + bar)), ImGuiChildFlags_None,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
    ImGui::PushStyleColor(ImGuiCol_Text, color::log_text);
    want_glyphs(c.text);
    ImGui::TextUnformatted(b, e);
    ImGui::PopStyleColor();
    note_text_item(c.text);
    ImGui::EndChild();
  }
}

// What a cell needs: the header row is drawn strong at the body size, the others as
// inline text at 13 points.
ColumnNeed cell_need(const std::string& cell, bool header) {
  const InlineExtent e = header ? ui::measure_inline({InlineRun{cell, false, true, false}}, BODY_SIZE)
                                : ui::measure_inline(split_inline_runs(cell), 13);
  return {e.widest_word, e.one_line};
}

void table(const doc::Table& t) {
  // As many columns as the first row has cells (one at least), or as the longest row
  // has, so no cell is left out.
  std::size_t cells = t.rows.empty() ? 0 : t.rows.front().size();
  for (const auto& row : t.rows) cells = std::max(cells, row.size());
  const int columns = static_cast<int>(std::max<std::size_t>(1, cells));
  // Each column as wide as its cells ask: paths stay whole where there is room.
  std::vector<ColumnNeed> needs(static_cast<std::size_t>(columns));
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
      const ColumnNeed need = cell_need(t.rows[r][c], r == 0);
      needs[c].widest_word = std::max(needs[c].widest_word, need.widest_word);
      needs[c].one_line = std::max(needs[c].one_line, need.one_line);
    }
  }
  const float room = ui::available_width() - COLUMN_GAP * static_cast<float>(columns);
  const std::vector<float> widths = table_column_widths(needs, room, MIN_COLUMN);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(COLUMN_GAP / 2, 5));
  if (ImGui::BeginTable("##table", columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_NoPadOuterX)) {
    for (int i = 0; i < columns; ++i) {
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, widths[static_cast<std::size_t>(i)]);
    }
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      ImGui::TableNextRow();
      const auto& row = t.rows[r];
      for (std::size_t c = 0; c < row.size(); ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        if (r == 0) {
          ui::text(row[c], color::text, Face::Bold, BODY_SIZE, true);
        } else {
          ui::inline_text(row[c], 13, color::text);
        }
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

struct BlockDrawer {
  void operator()(const doc::Heading& b) const { heading(b); }
  void operator()(const doc::Para& b) const { ui::inline_text(b.text, BODY_SIZE, BODY_TEXT); }
  void operator()(const doc::List& b) const { list(b); }
  void operator()(const doc::Quote& b) const { quote(b); }
  void operator()(const doc::Code& b) const { code(b); }
  void operator()(const doc::Table& b) const { table(b); }
};

// The space above a heading: more above a title or section than above a subsection.
float space_before(const DocBlock& block) {
  const auto* h = std::get_if<doc::Heading>(&block);
  return h ? (h->level <= 2 ? 14 : 8) : 0;
}

// The space below each kind of block.
float space_after(const DocBlock& block) {
  static constexpr float SPACE[] = {2, 4, 4, 6, 6, 6};  // in kind order
  return SPACE[block.index()];
}

}  // namespace

void render_doc_block(const DocBlock& block, bool matched) {
  ui::add_space(space_before(block));
  if (!matched) {
    std::visit(BlockDrawer{}, block);
    ui::add_space(space_after(block));
    return;
  }
  // The search mark: the accent tint behind the block, with an accent bar on its left.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ui::available_width();
  ImGui::BeginGroup();
  std::visit(BlockDrawer{}, block);
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y;
  splitter.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(ImVec2(top.x - 6, top.y - 2), ImVec2(top.x + width + 4, bottom + 2), color::accent_tint, 6);
  dl->AddRectFilled(ImVec2(top.x - 6, top.y - 2), ImVec2(top.x - 3, bottom + 2), color::accent, 1.5f);
  splitter.Merge(dl);
  ui::add_space(space_after(block));
}

void render_doc_sections(const std::vector<DocBlock>& blocks, std::string_view query,
                         std::optional<std::size_t>& scroll_to) {
  std::optional<std::size_t> target = std::exchange(scroll_to, std::nullopt);
  // When the text width changes (the window was resized), the block at the top of the
  // visible area stays there instead of wherever the new line breaks would put it.
  ImGuiStorage* state = ImGui::GetStateStorage();
  const ImGuiID width_key = ImGui::GetID("##text width"), top_key = ImGui::GetID("##top block");
  const float width = ui::available_width();
  const float last_width = state->GetFloat(width_key, width);
  const int last_top = state->GetInt(top_key, -1);
  if (!target && last_top >= 0 && std::abs(last_width - width) > 0.5f) target = static_cast<std::size_t>(last_top);

  const float visible_top = ImGui::GetWindowPos().y;
  int top_block = -1;
  const DocQuery lowered(query);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::BeginGroup();
    render_doc_block(blocks[i], lowered.matches(blocks[i]));
    ImGui::EndGroup();
    if (target == i) ImGui::SetScrollFromPosY(top - visible_top, 0.0f);
    if (top_block < 0 && ImGui::GetItemRectMax().y > visible_top) top_block = static_cast<int>(i);
    ImGui::PopID();
  }
  ui::add_space(20);
  ImGui::Dummy(ImVec2(0, 0));
  state->SetFloat(width_key, width);
  state->SetInt(top_key, top_block);
}

}  // namespace corvane::settings
