// The pages and tabs whose contents are not part of this build yet: each shows its
// sections' place with one line saying what will be there. The Documentation page
// draws its heading the way the finished page does.
#pragma once

#include "app/settings_app.hpp"

namespace corvane::settings {

void draw_screen_layout_page(SettingsApp& app);
void draw_pairing_page(SettingsApp& app);
void draw_documentation_page(SettingsApp& app);
void draw_system_information_tab(SettingsApp& app);

}  // namespace corvane::settings
