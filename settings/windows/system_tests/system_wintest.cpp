// Checks of the settings program's system information and diagnostics report on a real
// (or emulated) Windows system: the registry through reg.exe, the processor count,
// memory, monitors, the desktop folder and a written report. Prints one PASS or FAIL
// line per check and "ALL PASSED" at the end; the exit code is the number of failures
// (capped at 100).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/testing/check_program.hpp"
#include "state/report_action.hpp"
#include "system/desktop_folder.hpp"
#include "system/diagnostics_report.hpp"
#include "system/os_facts.hpp"
#include "system/platform_sources.hpp"
#include "system/win32_platform_sources.hpp"

using namespace corvane;
using namespace corvane::settings;
namespace fs = std::filesystem;
using wincheck::check;

namespace {

std::string row(const std::vector<SystemInfoRow>& rows, std::string_view key) {
  for (const auto& r : rows)
    if (r.key == key) return r.value;
  return "<none>";
}

// The empty string is ruled out first because all_of is true for an empty range.
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void registry_checks() {
  const auto product = read_registry_string("ProductName");
  const auto build = read_registry_string("CurrentBuild");
  check(product && product->find("Windows") != std::string::npos,
        "reg query ProductName: '" + product.value_or("<nothing>") + "'");
  check(build && all_digits(*build), "reg query CurrentBuild: '" + build.value_or("<nothing>") + "'");
  // A value that does not exist must come back as no value, not as an empty string or as the error
  // text of reg.exe.
  check(!read_registry_string("CorvaneNoSuchValue"), "reg query of a missing value gives nothing");

  // Ties the composed text to the build number read separately above: with build 19045 it has to
  // end in " (build 19045)". Testing build first keeps the dereference from running on an empty
  // optional.
  const std::string os = platform_system_sources().operating_system();
  check(build && os.ends_with(" (build " + *build + ")") && os.find("Windows") != std::string::npos,
        "operating system text: '" + os + "'");
}

void fact_checks() {
  // These paths are only turned into text here, so nothing has to exist under them. The empty
  // fourth member leaves the optional path unset, and true marks the machine-wide layout.
  const Paths paths{L"C:\\ProgramData\\Corvane\\corvane.toml",
                    L"C:\\ProgramData\\Corvane\\identity",
                    L"C:\\ProgramData\\Corvane\\logs\\corvane.log",
                    {},
                    true};
  const auto rows = collect_system_info(paths, "Server", "desk", "fp", "Running", platform_system_sources());
  check(rows.size() == 15, "15 rows");
  // The variable that Windows sets for processes serves as a second source for the count. getenv
  // returns null when it is unset, so cpus is tested before the comparison.
  const char* cpus = std::getenv("NUMBER_OF_PROCESSORS");
  check(cpus && row(rows, "Processors") == cpus, "processors: " + row(rows, "Processors"));
  check(row(rows, "Memory").ends_with(" GB") && row(rows, "Memory") != "0.0 GB", "memory: " + row(rows, "Memory"));
  check(row(rows, "Architecture") == "x86_64", "architecture");
  const std::string monitors = row(rows, "Monitors");
  // Requires at least one monitor with a position and one marked as primary, without fixing sizes
  // or coordinates that differ between machines.
  check(monitors != "not available" && monitors.find(" at (") != std::string::npos &&
            monitors.find(", primary") != std::string::npos,
        "monitors: " + monitors);
  check(row(rows, "Configuration") == "C:\\ProgramData\\Corvane\\corvane.toml", "configuration path text");
}

void report_checks(const fs::path& root) {
  // Having no desktop folder is accepted, but a folder that is returned must exist.
  const auto desktop = desktop_folder();
  check(!desktop || fs::is_directory(*desktop), "desktop folder: " + (desktop ? display_path(*desktop) : "<none>"));

  SettingsApp app;
  app.paths = Paths{root / L"corvane.toml", root / L"identity", root / L"logs" / L"corvane.log", {}, true};
  app.form_name = "desk";
  fs::create_directories(root / L"logs");
  (void)write_whole_file(app.paths.config_file, "name = \"desk\"\n");
  (void)write_whole_file(app.paths.main_log_file, "one\ntwo\n");
  // Starts from the real environment and replaces only what would reach outside the test: with no
  // desktop the report goes to the temporary folder, here root, and opening the folder does
  // nothing.
  ReportEnvironment env = default_report_environment();
  env.desktop_folder = [] { return std::optional<fs::path>(); };
  env.temp_folder = [&] { return root; };
  env.open_folder = [](const fs::path&) {};
  write_diagnostics_report(app, env);
  check(app.status_message && app.status_message->ok,
        "report written: " + app.status_message.value_or(StatusMessage{}).text);
  // The report's name depends on the current time, so it is found by its prefix. main empties root
  // beforehand, which leaves this run's report as the only match.
  fs::path file;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename().wstring().starts_with(L"corvane-diagnostics-")) file = e.path();
  const auto text = read_whole_file(file);
  // The log was written as "one\ntwo\n", so finding "one\r\ntwo\r\n" shows that line ends are
  // converted inside copied sections too, not only in the report's own lines.
  check(text && text->starts_with("Corvane diagnostics report\r\nCreated ") &&
            text->find("\r\n== Corvane log (" + display_path(app.paths.main_log_file) + ") ==\r\none\r\ntwo\r\n") !=
                std::string::npos,
        "report text with CR LF and the log section");

  // Something already under the report's name (planted in a shared folder) is neither
  // written through nor replaced: the report gets a fresh name.
  const fs::path shared = root / L"shared";
  // A folder of its own keeps the first report out of the count below.
  fs::create_directories(shared);
  env.temp_folder = [&] { return shared; };
  // A fixed clock makes the name predictable: noon UTC on 1 March 2026 gives 2026-03-01-120000,
  // the name that is occupied before the report is written.
  env.now = [] { return std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + std::chrono::hours(12); };
  const fs::path foreseen = shared / L"corvane-diagnostics-2026-03-01-120000.txt";
  (void)write_whole_file(foreseen, "planted\n");
  write_diagnostics_report(app, env);
  check(app.status_message && app.status_message->ok,
        "report beside a planted file: " + app.status_message.value_or(StatusMessage{}).text);
  check(read_whole_file(foreseen).value_or("") == "planted\n", "report: the planted file is left as it was");
  // The prefix ends in a hyphen, so it matches only names with something added after the time. The
  // planted file continues with ".txt" there and is not counted.
  int reports = 0;
  for (const auto& e : fs::directory_iterator(shared))
    reports += e.path().filename().wstring().starts_with(L"corvane-diagnostics-2026-03-01-120000-");
  check(reports == 1, "report: written under a fresh name");
}

}  // namespace

int main() {
  // GetTempPathW returns the length without the terminating null, which is why the string is built
  // from n characters. The process id in the folder name keeps simultaneous runs apart.
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  const fs::path root =
      fs::path(std::wstring(temp, n)) / (L"corvane-settings-wintest-" + std::to_wstring(GetCurrentProcessId()));
  // Clears leftovers of an earlier run that had the same process id. The error_code overloads
  // report failure without throwing, so a folder that cannot be removed does not end the program.
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);

  registry_checks();
  fact_checks();
  report_checks(root);

  fs::remove_all(root, ec);
  return wincheck::finish();
}
