// What the save bar's buttons do; the window draws them and calls these in the frame
// of the click.
#pragma once

#include <string>
#include <string_view>

#include "state/load_environment.hpp"
#include "state/settings_app.hpp"

namespace corvane::settings {

// The configuration text of the form as it stands (empty when it cannot be written).
std::string form_config_text(const SettingsApp& app);

// What a successful save says: how the change takes effect.
inline constexpr std::string_view SAVED_SERVICE_APPLIES =
    "Saved. The Corvane service applies the change within a few seconds.";
inline constexpr std::string_view SAVED_RESTART = "Saved. Click Restart Corvane on the Overview page to apply it.";
// Without the Windows service the running corvane reads its configuration only when it
// starts.
inline constexpr std::string_view SAVED_RUN_AGAIN = "Saved. Stop corvane run and start it again to apply the change.";
// The one of them for the state's layout and system.
std::string_view saved_text_for(const SettingsApp& app);

// True when the form's text differs from the text that counts as saved.
bool has_unsaved_changes(const SettingsApp& app);

// "Save": validates (errors joined with spaces become the message and nothing is
// written), writes the form's configuration into `config_file` (its folder is made
// when missing; the file is replaced only once the new text is complete on disk, so a
// failed save leaves it whole) and takes it as saved, with the message for the layout.
void save_form(SettingsApp& app);

// "Revert": the state loaded afresh for the same paths, keeping the in-memory
// settings-app values.
void revert_form(SettingsApp& app, const LoadEnvironment& env);
void revert_form(SettingsApp& app);

// "Dismiss": clears the bottom bar's message.
void dismiss_message(SettingsApp& app);

}  // namespace corvane::settings
