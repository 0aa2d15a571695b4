// The pages of the navigation panel and the tabs of the Settings page, in order.
#pragma once

namespace corvane::settings {

enum class Page { Overview, ScreenLayout, Pairing, ClipboardFiles, Documentation, Settings };

enum class SettingsTab { General, Updates, SystemInformation };

}  // namespace corvane::settings
