/*
 * Draws the pairing page, where fingerprints are shown, compared and entered. Both roles see their
 * own fingerprint first; a server then gets the computers that tried to connect, if there are any,
 * and its list of trusted clients, while a client gets the server's fingerprint and the steps left
 * to do. Edits go straight into the form values in `app`, and the probe and trust functions carry
 * out the button actions. A fetched fingerprint is adopted only on a click, after the user has
 * compared it.
 */
#include "pages/pairing_page.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/colors.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/widgets.hpp"
#include "pairing/probe_actions.hpp"
#include "pairing/trust_actions.hpp"

namespace corvane::settings {
namespace {

constexpr float NAME_FIELD_WIDTH = 150;
constexpr float FINGERPRINT_FIELD_WIDTH = 500;
constexpr float SERVER_FINGERPRINT_WIDTH = 580;
constexpr float TRUST_NAME_WIDTH = 120;

// Goes on with the current row when an item `width` wide still fits right of the
// last one; otherwise the next item starts a new line.
void same_line_if_fits(float width) {
  // Uses the rectangle of the last item, so call it directly after drawing that item. With a right
  // edge at 500, spacing 8 and a width of 60 the next item would end at 568: it stays on the row
  // if the content reaches that far.
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
  if (right <= ImGui::GetContentRegionMaxAbs().x) ImGui::SameLine();
}

// A fingerprint in the monospace style, level with the buttons beside it.
void fingerprint_label(const std::string& fingerprint, float size = MONO_SIZE) {
  ImGui::AlignTextToFramePadding();
  ui::text(fingerprint, color::text, Face::Mono, size);
}

}  // namespace

void draw_pairing_page(SettingsApp& app) {
  {
    // A card ends when its object goes out of scope, so the braces close this one before the next
    // begins.
    ui::SectionCard card;
    own_fingerprint_section(app);
  }
  if (app.is_server) {
    if (!app.status.tried_to_connect.empty()) {
      ui::SectionCard card(ui::SectionCard::Look::Amber);
      tried_to_connect_section(app);
    }
    ui::SectionCard card;
    trusted_clients_section(app);
  } else {
    {
      ui::SectionCard card;
      server_fingerprint_section(app);
    }
    ui::SectionCard card;
    pairing_server_steps_note();
  }
}

void own_fingerprint_section(SettingsApp& app) {
  ui::section_heading("This computer's fingerprint");
  const auto& own = app.status.own_fingerprint;
  // Without a fingerprint the reason is shown in its place, and there is nothing to copy.
  if (!own) {
    ui::text(own.error(), color::error, Face::Regular, BODY_SIZE, true, BaseDirection::LeftToRight);
    return;
  }
  fingerprint_label(*own);
  same_line_if_fits(ui::button_width("Copy"));
  if (ui::button("Copy")) {
    ImGui::SetClipboardText(own->c_str());
    app.status_message = StatusMessage{true, "Fingerprint copied."};
  }
}

void trusted_clients_section(SettingsApp& app) {
  ui::section_heading("Clients allowed to connect");
  ui::muted_label("Paste each client's fingerprint. It is shown on that computer's Pairing page.");
  ui::add_space(6);

  // Three columns: name, fingerprint, button.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float left = ImGui::GetCursorScreenPos().x;
  const float fingerprint_column = left + NAME_FIELD_WIDTH + spacing;
  // With spacing 8 and a 70-point button, 800 points would leave 564, capped at 500, while 600
  // leave 364. The lower limit of 1 matters because ImGui gives zero and negative widths a special
  // meaning.
  const float fingerprint_width =
      std::max(1.0f, std::min(FINGERPRINT_FIELD_WIDTH,
                              ui::available_width() - NAME_FIELD_WIDTH - ui::button_width("Remove") - 2 * spacing));
  ui::text("Name", color::muted);
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(fingerprint_column, ImGui::GetCursorScreenPos().y));
  ui::text("Fingerprint", color::muted);

  // Removal waits until the loop is over, so that no row is skipped or read after the erase.
  std::optional<std::size_t> removed;
  auto& rows = app.form_server.trusted_clients;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The index keeps the fields of different rows apart even when their names are equal or still
    // empty.
    ImGui::PushID(static_cast<int>(i));
    ui::text_field("##client name", rows[i].name, NAME_FIELD_WIDTH);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(fingerprint_column, ImGui::GetCursorScreenPos().y));
    {
      ScopedFont mono(Face::Mono, MONO_SIZE);
      ui::text_field("##client fingerprint", rows[i].fingerprint, fingerprint_width,
                     "paste the fingerprint shown on that computer");
    }
    ImGui::SameLine();
    if (ui::secondary_button("Remove")) removed = i;
    ImGui::PopID();
  }
  if (removed) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*removed));

  // The new row is drawn from the next frame on, and computer_state_line treats it as unpaired
  // until it has a fingerprint.
  if (ui::button("\uFF0B Add client")) rows.push_back(TrustedPeer{"", ""});
}

void server_fingerprint_section(SettingsApp& app) {
  ui::section_heading("Server fingerprint");
  {
    // Absent until the user edits the field; an emptied field stays present.
    std::string text = app.form_server_fingerprint.value_or("");
    ScopedFont mono(Face::Mono, MONO_SIZE);
    if (ui::text_field("##server fingerprint", text, SERVER_FINGERPRINT_WIDTH, "64 hex characters"))
      app.form_server_fingerprint = std::move(text);
  }
  if (ui::primary_button(can_start_server_probe(app), "Get it from the server")) start_server_probe(app);
  if (app.probe_job) {
    ImGui::SameLine();
    ui::spinner();
  }

  // Absent means there is no outcome to show; a present result holds either a fingerprint or an
  // error, hence the second test and the double dereference below.
  if (!app.probe_result) return;
  if (!app.probe_result->has_value()) {
    ui::colored_note(color::error_fill, color::error, probe_failure_note(app.probe_result->error()));
    return;
  }
  ui::muted_label(
      "The server presented this fingerprint. Use it only if it matches the one on the server's Pairing page:");
  const std::string fetched = **app.probe_result;
  fingerprint_label(fetched);
  same_line_if_fits(ui::button_width("It matches, use it"));
  if (ui::primary_button(true, "It matches, use it")) adopt_probe_fingerprint(app);
}

void pairing_server_steps_note() {
  ui::section_heading("Then, on the server");
  ui::muted_label(
      "Add this computer's name and the fingerprint above on the server's Pairing page, and click Save there.");
}

void tried_to_connect_section(SettingsApp& app) {
  ui::section_heading("Computers that tried to connect");
  ui::muted_label("Only trust a fingerprint if it matches the one shown on that computer.");
  // The field and its button are measured together, so they move to the next line as a pair: 120 +
  // 8 + 60 needs 188 points.
  const float row_tail = TRUST_NAME_WIDTH + ImGui::GetStyle().ItemSpacing.x + ui::button_width("Trust");
  // A copy: "Trust" changes what the next refresh lists, not this frame's rows.
  const std::vector<std::string> fingerprints = app.status.tried_to_connect;
  for (const std::string& f : fingerprints) {
    ImGui::PushID(f.c_str());
    fingerprint_label(f, SMALL_SIZE);
    same_line_if_fits(row_tail);
    // The typed name is stored under the fingerprint rather than the row number, so it stays with
    // its computer when the list changes.
    ui::text_field("##its name", app.trust_names[f], TRUST_NAME_WIDTH, "its name");
    ImGui::SameLine();
    if (ui::primary_button(can_trust(app, f), "Trust")) trust_computer(app, f);
    ImGui::PopID();
  }
}

}  // namespace corvane::settings
