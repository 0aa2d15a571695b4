// The system's temporary folder, where the diagnostics report goes without a desktop
// and "Open as Markdown" writes its copy of the guide.
#pragma once

#include <filesystem>

namespace corvane::settings {

// $TMPDIR, else /tmp; on Windows GetTempPath, else C:\Windows\Temp.
std::filesystem::path temporary_folder();

}  // namespace corvane::settings
