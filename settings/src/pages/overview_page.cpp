/*
 * Draws the landing page from `app.status` and the form values, and passes clicks on to the
 * service, log and page-switching code. The state-line functions work without ImGui: they turn
 * state into a dot colour and a sentence, which the cards then draw. draw_overview_page stacks the
 * warnings and the three cards from top to bottom. Because the cards are rebuilt from `app` in
 * each frame, a refreshed status shows without further work here. Rows are placed by hand from a
 * saved start position, so measuring has to come before drawing.
 */
#include "pages/overview_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/shown_text.hpp"
#include "gui/theme.hpp"
#include "gui/widget_registry.hpp"
#include "gui/widgets.hpp"
#include "layout/text_fit.hpp"
#include "pages/service_buttons.hpp"
#include "paths/open_shell.hpp"
#include "state/status_refresh.hpp"

namespace corvane::settings {

// The search is case-sensitive and matches anywhere in the text: "State: Running" gives the green
// line, while "Stopped" or "running" falls through to the red one, which quotes the state as
// received.
DotText service_state_line(std::string_view service) {
  if (service.empty()) return {color::muted, "Checking the service\u2026"};
  if (service.find("Running") != std::string_view::npos) return {color::success, "Corvane service is running"};
  return {color::error, "Corvane service: " + std::string(service)};
}

DotText run_state_line(const std::optional<CorvaneRun>& run) {
  if (!run) return {color::muted, std::string(RUN_CHECKING_TEXT)};
  if (!run->running) return {color::error, std::string(RUN_STOPPED_TEXT)};
  if (run->process_id) return {color::success, fmt::format("Corvane is running (`corvane\u00A0run`, process {})", *run->process_id)};
  return {color::success, "Corvane is running (`corvane\u00A0run`)"};
}

// Pairing is tested first, so a connection flag never hides a missing fingerprint. A trusted row
// with the right name but an empty fingerprint still counts as not paired. Among several flags of
// the same name, the first one decides.
DotText computer_state_line(const SettingsApp& app, std::string_view name) {
  const auto& rows = app.form_server.trusted_clients;
  const bool paired = std::any_of(rows.begin(), rows.end(),
                                  [&](const TrustedPeer& p) { return p.name == name && !p.fingerprint.empty(); });
  if (!paired) return {color::warning, "Not paired yet"};
  const auto& flags = app.status.connected;
  const auto flag = std::find_if(flags.begin(), flags.end(), [&](const ConnectionFlag& f) { return f.name == name; });
  if (flag != flags.end() && flag->connected) return {color::success, "Connected"};
  return {color::muted, "Not connected"};
}

// The name in a flag is not compared here, unlike in computer_state_line: one connected flag of
// whatever name is enough, and an empty list means not connected.
DotText server_state_line(const SettingsApp& app) {
  const auto& flags = app.status.connected;
  const bool any = std::any_of(flags.begin(), flags.end(), [](const ConnectionFlag& f) { return f.connected; });
  return any ? DotText{color::success, "Connected"} : DotText{color::muted, "Not connected"};
}

namespace {

// The width the computer's name takes in its row of the computers card.
constexpr float NAME_BOX_WIDTH = 160;

// `text` in `face` at `size` as it fits in `width`: whole, or cut short with "…".
std::string fitted(std::string_view text, Face face, float size, float width) {
  ImFont* f = font(face, size);
  // The glyphs are asked for before the measuring below, which depends on them.
  want_glyphs(f, text);
  const float pixels = f->FontSize * ImGui::GetIO().FontGlobalScale;
  // Measured as drawn: a right-to-left name reordered, its Arabic letters joined.
  return shorten_to_width(text, std::max(0.0f, width),
                          [&](std::string_view t) { return ui::shown_width(f, pixels, t); });
}

// The log's lines, without the empty one after its last line feed.
std::vector<std::string_view> log_lines(std::string_view log) {
  // The views point into `log`, so they must not outlive it or a change to it. For example,
  // "a\n\nb\n" gives "a", "" and "b": empty lines in the middle are kept.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < log.size();) {
    // Without a further line feed, find gives npos and min turns that into the end of the log;
    // `start` then passes the end and the loop stops.
    const std::size_t end = std::min(log.find('\n', start), log.size());
    lines.push_back(log.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void service_card(SettingsApp& app, const Host& host) {
  ui::SectionCard card;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_width = ui::available_width();

  // The role badge.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(row, ImVec2(row.x + 44, row.y + 44), color::accent_tint, 10);
  {
    const char* letter = app.is_server ? "S" : "C";
    ImFont* f = font(Face::Regular, 18);
    const float size = f->FontSize * ImGui::GetIO().FontGlobalScale;
    const ImVec2 ext = f->CalcTextSizeA(size, FLT_MAX, 0, letter);
    // Half of the space left over goes before the letter: one 12 points wide starts 16 points into
    // the 44-point badge.
    dl->AddText(f, size, ImVec2(row.x + (44 - ext.x) / 2, row.y + (44 - ext.y) / 2), color::accent, letter);
  }
  // Drawing through the draw list does not move the cursor, so an empty item of the badge's size
  // reserves its place in the layout.
  ImGui::Dummy(ImVec2(44, 44));
  ImGui::SameLine(0, 8 + 6);

  // The name, the role and the state, wrapping before the buttons at the right end.
  const float buttons = service_buttons_width(app);
  ImGui::BeginGroup();
  {
    // What remains after the badge (44), the gap after it (14, the 8 + 6 above) and 16 points
    // before the buttons: a 600-point row with 200 points of buttons leaves 326.
    const float column_width = row_width - 44 - 14 - buttons - 16;
    ui::ScopedWidth column(column_width);
    // A long name ends with "…" before the role; the whole name shows when pointed at.
    const char* role = app.is_server ? "Server" : "Client";
    float role_width = 0;
    {
      // Measured in the font the role is drawn in below; the scope ends here so that this font
      // does not reach the name.
      ScopedFont f(Face::Regular, 15);
      role_width = ImGui::CalcTextSize(role).x;
    }
    const std::string name =
        fitted(app.form_name, Face::Bold, 15, column_width - ImGui::GetStyle().ItemSpacing.x - role_width);
    ui::section_heading(name, BaseDirection::Auto);
    // The tooltip belongs to the item drawn last, so this has to stay between the heading and the
    // role.
    if (name != app.form_name) ui::tooltip_on_hover(app.form_name);
    ImGui::SameLine();
    ui::text(role, color::muted, Face::Regular, 15);
    if (app.windows_service) {
      const DotText state = service_state_line(app.status.service);
      ui::status_dot_label(state.dot, state.text);
    } else {
      const DotText state = run_state_line(app.status.corvane_run);
      ui::status_dot_marked_label(state.dot, state.text);
      ui::muted_marked_label(RUN_NOTE_TEXT);
    }
  }
  ImGui::EndGroup();
  // After EndGroup the last item is the whole group, so this is the height of the wrapped text,
  // and at least that of the badge. The buttons are centred on it, which is why they are drawn
  // last.
  const float row_height = std::max(44.0f, ImGui::GetItemRectSize().y);
  if (buttons > 0) {  // none without the Windows service
    ImGui::SetCursorScreenPos(ImVec2(row.x + row_width - buttons, row.y + (row_height - WIDGET_HEIGHT) / 2));
    service_buttons(app, host);
  }
}

void computer_row(std::string_view name, const DotText& state) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // A long name ends with "…" inside its box; the whole name shows when pointed at.
  const std::string shown = fitted(name, Face::Bold, BODY_SIZE, NAME_BOX_WIDTH);
  ImGui::PushClipRect(at, ImVec2(at.x + NAME_BOX_WIDTH, at.y + 20), true);
  ui::text(shown, color::text, Face::Bold, BODY_SIZE, false, BaseDirection::Auto);
  ImGui::PopClipRect();
  if (shown != name) ui::tooltip_on_hover(name);
  ImGui::SameLine(0, 0);
  // The state starts at a fixed 168 points from the row's left edge, however short the name is, so
  // the states of several rows line up.
  ImGui::SetCursorScreenPos(ImVec2(at.x + NAME_BOX_WIDTH + 8, at.y));
  ui::status_dot_label(state.dot, state.text);
}

void computers_card(SettingsApp& app) {
  ui::SectionCard card;
  if (app.is_server) {
    ui::section_heading("Computers");
    ui::add_space(4);
    bool any = false;
    for (const ScreenPos& s : app.form_server.screens) {
      // The list of screens includes this computer itself, which needs no connection state.
      if (s.name == app.form_name) continue;
      any = true;
      ImGui::PushID(&s);
      computer_row(s.name, computer_state_line(app, s.name));
      ImGui::PopID();
    }
    if (!any) {
      ui::muted_label("No clients yet. Add them on the Screen layout page.");
      // Takes effect in the next frame: page_dispatch has already chosen the page it is drawing.
      if (ui::button("Open screen layout")) app.page = Page::ScreenLayout;
    }
  } else {
    ui::section_heading("Server");
    ui::add_space(4);
    computer_row(app.form_server_address.empty() ? std::string_view("not set") : app.form_server_address,
                 server_state_line(app));
  }
}

void log_card(SettingsApp& app, const Host& host) {
  ui::SectionCard card;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_width = ui::available_width();
  const float heading_y = row.y + (WIDGET_HEIGHT - font(Face::Bold, 15)->FontSize * ImGui::GetIO().FontGlobalScale) / 2;
  ImGui::SetCursorScreenPos(ImVec2(row.x, heading_y));
  ui::section_heading("Log");

  // From the right edge leftwards: "Refresh", "Open file", "Save diagnostics report".
  constexpr const char* REPORT = "Save diagnostics report";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float total =
      ui::button_width(REPORT) + ui::button_width("Open file") + ui::button_width("Refresh") + 2 * spacing;
  ImGui::SetCursorScreenPos(ImVec2(row.x + row_width - total, row.y));
  // The host may come without a report function, and an empty one must not be called, so its
  // presence is passed to the button.
  if (ui::button(REPORT, static_cast<bool>(host.diagnostics_report))) host.diagnostics_report(app);
  ui::tooltip_on_hover(
      "Saves system information, the configuration and recent logs to one text file on your desktop, to send when "
      "asking for help.");
  ImGui::SameLine();
  if (ui::button("Open file")) open_path(app.paths.main_log_file);
  ImGui::SameLine();
  if (ui::button("Refresh")) refresh_status(app, host.main_program);

  // The end of the log on dark ground, kept scrolled to the bottom.
  ui::Frame box({color::navigation, 0, 8, ImVec2(10, 10)});
  ScopedFont mono(Face::Mono, 12);
  const std::string& log = app.status.log_tail;
  // Measured without wrapping: x is the widest line and y the height of the whole log, including
  // the lines outside the view.
  const ImVec2 text = ImGui::CalcTextSize(log.c_str(), log.c_str() + log.size());
  // A line wider than the box brings a scroll bar under the text: room for it too.
  const float bar = text.x > ui::available_width() ? ImGui::GetStyle().ScrollbarSize : 0;
  const float height = std::min(260.0f, text.y + bar);
  ImGui::PushStyleColor(ImGuiCol_Text, color::log_text);
  // Only the lines in view are laid out, so only their glyphs are asked for: a log of
  // names in many scripts does not fill the atlas.
  ImGui::SetNextWindowContentSize(ImVec2(text.x, 0.0f));
  if (ImGui::BeginChild("##log", ImVec2(ui::available_width(), height), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_HorizontalScrollbar)) {
    // Read before this frame's lines are added, with one point of tolerance: at 499 of 500 the
    // view follows new lines, at 400 it stays where the user scrolled. In the first frame both
    // values are 0, so the log opens at its end.
    const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const std::vector<std::string_view> lines = log_lines(log);
    // Without vertical spacing a line takes exactly the height given to the clipper; any extra
    // would put its skipped ranges out of step with the text.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines.size()), ImGui::GetTextLineHeight());
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const ui::ShownText line(ImGui::GetFont(), ImGui::GetFontSize(), lines[static_cast<std::size_t>(i)]);
        ImGui::TextUnformatted(line.begin(), line.end());
      }
    }
    ImGui::PopStyleVar();
    note_drawn_text(log, "", top.x, top.y, top.x + text.x, top.y + text.y);
    // Must follow the clipper loop, which leaves the cursor after the last line; 1.0 aligns that
    // point with the bottom of the view.
    if (at_bottom) ImGui::SetScrollHereY(1.0f);
  }
  // ImGui requires EndChild even when BeginChild returned false, so it stands outside the
  // condition.
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

}  // namespace

void draw_overview_page(SettingsApp& app, const std::vector<std::string>& warnings, const Host& host) {
  // Warnings beyond the limit are dropped without a hint: of six, the first four are drawn.
  for (std::size_t i = 0; i < warnings.size() && i < MAX_OVERVIEW_WARNINGS; ++i) {
    ui::colored_note(color::warning_fill, color::warning, warnings[i]);
  }
  service_card(app, host);
  computers_card(app);
  log_card(app, host);
}

}  // namespace corvane::settings
