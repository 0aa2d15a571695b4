/*
 * Builds the diagnostics report as one string and writes it to a new file. The identity folder is
 * read first, and the configuration and each log are checked against it before their text is
 * added. Sections are joined with plain LF and converted once at the end. A source that cannot be
 * read costs its own section at most, while a failed write is returned to the caller.
 */
#include "system/diagnostics_report.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "corvane/core/atomic_file.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/core/text_lines.hpp"
#include "corvane/core/version.hpp"
#include "corvane/host/config_loading.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/proto/utf8.hpp"
#include "paths/open_shell.hpp"
#include "system/desktop_folder.hpp"
#include "system/platform_sources.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;
namespace {

// The files of the identity folder (the certificate, the private key, anything else
// in it), bounded in number, and the private key's bytes.
struct IdentityFiles {
  std::vector<fs::path> files;
  std::string key;

  // A missing or unreadable folder leaves both members empty instead of throwing. The walk ends at
  // the first error or after 10000 entries, subfolders included.
  explicit IdentityFiles(const fs::path& dir) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (int seen = 0; !ec && it != fs::recursive_directory_iterator() && seen < 10000; it.increment(ec), ++seen)
      files.push_back(it->path());
    if (auto bytes = read_whole_file(dir / "key.der")) key = std::move(*bytes);
  }

  // Why `file` with `content` must not be copied into the report, if it must not.
  std::optional<std::string> refusal(const fs::path& file, std::string_view content) const {
    for (const auto& f : files) {
      std::error_code ec;
      // Compares the files themselves, not their names, so a symbolic or hard link to an identity
      // file is recognised too. A comparison that fails counts as no match.
      if (fs::equivalent(file, f, ec) && !ec) return "(left out: the file belongs to this computer's identity)";
    }
    // The empty test is needed because an empty string is found in every text: without a key file,
    // each configuration and log would be refused.
    if (!key.empty() && content.find(key) != std::string_view::npos)
      return "(left out: the file contains this computer's private key)";
    return std::nullopt;
  }
};

// The largest log file read for the report (the main program starts a new log at 5 MiB).
constexpr std::size_t MAX_REPORTED_LOG_BYTES = 64 * 1024 * 1024;

// How many other names a report tries when its name is taken.
constexpr int MAX_OTHER_NAMES = 16;

void to_crlf(std::string& text) {
  std::string out;
  // Leaves room for one added CR per 16 bytes; text with shorter lines just makes the string grow.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  text = std::move(out);
}

}  // namespace

std::vector<ReportLog> report_logs(const Paths& paths) {
  const fs::path folder = paths.main_log_file.parent_path();
  return {
      {"Corvane log", paths.main_log_file, 4000},
      {"Previous Corvane log", folder / "corvane.1.log", 2000},
      {"Service log", folder / "service.log", 1000},
  };
}

std::string report_stamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds towards the past, so the remainder is never negative, even for times before 1970.
  // A remainder of 80000 seconds gives 22:13:20, written as "221320".
  const auto day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss time(floor<seconds>(when - day));
  return fmt::format("{:04}-{:02}-{:02}-{:02}{:02}{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::string diagnostics_report_text(const std::vector<SystemInfoRow>& rows, const Paths& paths,
                                    std::string_view stamp) {
  // Read once and used for the configuration and all logs below.
  const IdentityFiles identity(paths.identity_dir);
  std::string text =
      fmt::format("Corvane diagnostics report\nCreated {} UTC by Corvane Settings {}\n\n", stamp, APP_VERSION);
  text += "== System information ==\n";
  for (const auto& row : rows) text += fmt::format("{}: {}\n", row.key, row.value);

  text += fmt::format("\n== Configuration ({}) ==\n", display_path(paths.config_file));
  auto config = read_regular_file(paths.config_file, MAX_CONFIG_BYTES);
  if (!config) {
    text += fmt::format("(cannot read: {})\n", os_error_text(config.error()));
  } else if (auto refusal = identity.refusal(paths.config_file, *config)) {
    // The refusal is tested before the UTF-8 check, so a file that holds the key gets this reason
    // even when its bytes are not valid text.
    text += *refusal + "\n";
  } else if (!utf8::is_valid(*config)) {
    text += "(cannot read: stream did not contain valid UTF-8)\n";
  } else {
    text += *config;
  }

  for (const auto& log : report_logs(paths)) {
    auto bytes = read_regular_file(log.file, MAX_REPORTED_LOG_BYTES);
    // A log that cannot be read, such as a service log that was never written, gets no heading at
    // all, unlike the configuration, whose heading always appears.
    if (!bytes) continue;
    text += fmt::format("\n== {} ({}) ==\n", log.heading, display_path(log.file));
    // Searches the raw bytes. to_lossy replaces invalid sequences, so the key's bytes might no
    // longer be found after the conversion.
    if (auto refusal = identity.refusal(log.file, *bytes))
      text += *refusal;
    else
      text += last_lines(utf8::to_lossy(*bytes), log.keep_lines);
    text += '\n';
  }
  // Last, because the sections above and the copied files' own lines must all get their CR in this
  // one pass.
  to_crlf(text);
  return text;
}

std::error_code write_report_file(const fs::path& folder, std::string_view stamp, std::string_view text,
                                  fs::path& written) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  written = folder / fmt::format("corvane-diagnostics-{}.txt", stamp);
  std::error_code ec = write_new_file(written, bytes, FileAccess::OwnerOnly);
  std::random_device random;
  // Only a taken name leads to another try, at most 17 in all with the first. Other errors, such
  // as a full disk or a missing folder, end the loop at once because a new name would not help.
  for (int attempt = 0; attempt < MAX_OTHER_NAMES && is_exists_error(ec); ++attempt) {
    written = folder / fmt::format("corvane-diagnostics-{}-{:08x}.txt", stamp, random());
    ec = write_new_file(written, bytes, FileAccess::OwnerOnly);
  }
  return ec;
}

ReportEnvironment default_report_environment() {
  // Holds functions instead of values, so the clock and the folders are asked when the report is
  // made, and a caller can substitute its own.
  return ReportEnvironment{
      .sources = platform_system_sources(),
      .now = [] { return std::chrono::system_clock::now(); },
      .desktop_folder = desktop_folder,
      .temp_folder = temporary_folder,
      .open_folder = [](const fs::path& folder) { open_path(folder); },
  };
}

}  // namespace corvane::settings
