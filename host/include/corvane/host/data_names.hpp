// The names inside the data folder, the one place both programs take them from.
//
// Per-user layout (Linux, and Windows without the service): corvane.toml in the
// configuration folder; identity/, screens.json, partial-files/ and corvane.log in the
// data folder, and on Linux corvane.pid, the mark of a running `corvane`
// (run_mark.hpp). Machine-wide layout of the Windows service (%ProgramData%\Corvane),
// and a forced data folder (`--data-dir`): corvane.toml, identity/, screens.json,
// fingerprint.txt, partial-files/ and logs/ (service.log, corvane.log) side by side in
// that one folder.
#pragma once

#include <string_view>

namespace corvane::data_names {

// The configuration file.
inline constexpr std::string_view CONFIG_FILE = "corvane.toml";
// The folder of this computer's certificate and key (cert.der, key.der).
inline constexpr std::string_view IDENTITY_FOLDER = "identity";
// This computer's fingerprint as text, beside the identity of a forced data folder.
inline constexpr std::string_view FINGERPRINT_FILE = "fingerprint.txt";
// The server's screens and clients, written while it runs.
inline constexpr std::string_view STATUS_FILE = "screens.json";
// The machine-wide layout's folder of logs.
inline constexpr std::string_view LOGS_FOLDER = "logs";
// The records of the partial files that the main program is receiving, one each
// until its transfer ends; what a killed run left is removed at the next start.
inline constexpr std::string_view PARTIAL_FILES_FOLDER = "partial-files";
// The main program's log, and the Windows service's own.
inline constexpr std::string_view MAIN_LOG_FILE = "corvane.log";
inline constexpr std::string_view SERVICE_LOG_FILE = "service.log";
// The mark that `corvane` runs (Linux, per-user layout): its process id, locked while it runs.
inline constexpr std::string_view RUN_MARK_FILE = "corvane.pid";

}  // namespace corvane::data_names
