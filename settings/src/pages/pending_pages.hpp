// The pages and tabs whose contents are not part of this build yet: each shows its
// sections' place with one line saying what will be there.
#pragma once

#include "app/settings_app.hpp"

namespace corvane::settings {

void draw_updates_tab(SettingsApp& app);

}  // namespace corvane::settings
