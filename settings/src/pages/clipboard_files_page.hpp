// The Clipboard & files page: the clipboard section (sharing on or off, the largest
// item in MB, and a note where one message cannot carry that much) and the
// received-files section (on or off, the download folder), both edited in the form's
// configuration; and how a file is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "state/settings_app.hpp"

namespace corvane::settings {

inline constexpr double MIN_CLIPBOARD_MB = 1;
inline constexpr double MAX_CLIPBOARD_MB = 256;

// The size field's value for `max_bytes`: bytes / 1048576, at least 1.
double clipboard_mb_shown(std::uint64_t max_bytes);

// Bytes for a field value: MB x 1048576, truncated toward zero; negative and NaN give
// 0, values beyond the 64-bit range the largest value.
std::uint64_t clipboard_bytes_for(double mb);

// What the size field says under itself: nothing while one message can carry an item of
// `max_bytes` (MAX_FRAME_LEN, 8 MiB, less a few bytes of its own); above that, that
// larger items are not shared whatever the limit.
std::optional<std::string> clipboard_limit_note(std::uint64_t max_bytes);

// The download folder as stored for a typed text: trimmed, absent when blank.
std::optional<std::string> download_dir_for(std::string_view typed);

// The folder field's hint while it is empty: the main program's default folder for the
// machine-wide layout (the service) or for a user.
const char* download_folder_hint(bool machine_wide);

void clipboard_section(ClipboardConfig& clipboard);
void files_section(FilesConfig& files, bool machine_wide);
void draw_clipboard_files_page(SettingsApp& app);

}  // namespace corvane::settings
