// The Pairing page: this computer's fingerprint with "Copy"; on a server the
// computers it turned away (each trusted by name with one click) and the clients
// allowed to connect; on a client the server's fingerprint, fetched from the server
// on request, and what to do on the server. Everything it changes is in the form,
// and counts as unsaved until the user saves.
#pragma once

#include "state/settings_app.hpp"

namespace corvane::settings {

// The page's cards below its heading and description.
void draw_pairing_page(SettingsApp& app);

void own_fingerprint_section(SettingsApp& app);
void tried_to_connect_section(SettingsApp& app);
void trusted_clients_section(SettingsApp& app);
void server_fingerprint_section(SettingsApp& app);
void pairing_server_steps_note();

}  // namespace corvane::settings
