// Checks of the settings program's Windows pieces on a real (or emulated) Windows
// system: child processes started by full path with their output captured and their
// arguments intact, the program search, the paths of both layouts, environment texts
// and the shell programs. Prints one PASS or FAIL line per check and "ALL PASSED" at
// the end; the exit code is the number of failures (capped at 100).
//
// Started with "--child ARGS..." it is the child of the process checks: it prints each
// argument on a line of its own, "to stderr" on standard error, and exits with 7.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/testing/check_program.hpp"
#include "paths/open_shell.hpp"
#include "paths/resolve_paths.hpp"
#include "process/run_process.hpp"
#include "service/main_program.hpp"
#include "system/computer_name.hpp"
#include "system/process_arguments.hpp"

using namespace corvane;
using namespace corvane::settings;
namespace fs = std::filesystem;
using wincheck::check;

namespace {

// Writes the bytes through the Win32 handle, bypassing the C runtime's text mode, which would turn
// each "\n" into CR LF and upset the parent's exact comparisons.
void write_handle(DWORD which, const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Plays the started program for check_processes. args[0] is the program and args[1] is "--child",
// so the mode or the arguments to echo begin at index 2.
int child(const std::vector<std::string>& args) {
  if (args.size() >= 3 && args[2] == "--loud") {
    // Each line is 99 characters plus a newline, so 3000 rounds put 300000 bytes on each stream.
    // Alternating the streams fills both pipes, and a parent that drained one to its end before
    // reading the other would leave both processes waiting.
    const std::string line(99, 'x');
    for (int i = 0; i < 3000; ++i) {
      write_handle(STD_OUTPUT_HANDLE, line + "\n");
      write_handle(STD_ERROR_HANDLE, line + "\n");
    }
    return 0;
  }
  // Leaves a file as the sign of having run, since a parent that does not wait sees neither output
  // nor exit code.
  if (args.size() >= 4 && args[2] == "--touch") {
    (void)write_whole_file(path_from_utf8(args[3]), "touched");
    return 0;
  }
  std::string out;
  for (std::size_t i = 2; i < args.size(); ++i) out += args[i] + "\n";
  write_handle(STD_OUTPUT_HANDLE, out);
  write_handle(STD_ERROR_HANDLE, "to stderr");
  return 7;
}

// Changes only A to Z and leaves other bytes alone, which suffices for comparing a system folder
// name whose case varies between installations.
std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Creates a folder named after the process id, so runs at the same time do not share files. This
// create_directories overload throws on failure, ending the program before any check runs.
fs::path temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  fs::path base =
      fs::path(std::wstring(buffer, n)) / (L"corvane-settings-wintest-" + std::to_wstring(GetCurrentProcessId()));
  fs::create_directories(base);
  return base;
}

// Sets the value through both the C runtime and the Win32 call, so that code reading with getenv
// or with GetEnvironmentVariableW sees the same text. The change lasts for the rest of the
// process.
void set_env(const wchar_t* name, const std::wstring& value) {
  _wputenv_s(name, value.c_str());
  SetEnvironmentVariableW(name, value.c_str());
}

// Runs this same executable as the child, so self has to be a full path to this program.
void check_processes(const fs::path& self, const fs::path& temp) {
  // Picks arguments that quoting easily damages: an empty one, a trailing backslash, backslashes
  // before a quote, and characters of two, three and four UTF-8 bytes. The last two would be
  // altered if a command shell stood in between.
  const std::vector<std::string> args{
      "two words", "",     "quote\"s", "back\\slash\\", "tr\\\"icky \\\\\"", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
      "100%",      "a&b|c"};
  std::vector<std::string> with_flag{"--child"};
  with_flag.insert(with_flag.end(), args.begin(), args.end());
  auto run = run_process(self, with_flag);
  // The child echoes one argument per line, so the empty argument must appear as a bare newline.
  // Losing or splitting an argument changes the text.
  std::string want;
  for (const std::string& a : args) want += a + "\n";
  check(run.has_value() && run->exit_code == 7 && run->out == want && run->err == "to stderr",
        "run_process: arguments arrive unchanged, both streams apart, exit code 7");

  auto loud = run_process(self, {"--child", "--loud"});
  check(loud.has_value() && loud->exit_code == 0 && loud->out.size() == 300000 && loud->err.size() == 300000,
        "run_process: a child that writes much to both streams does not stall");

  // Error 2 is the Windows code for a file that was not found. Looking for the number keeps the
  // check independent of the system's display language.
  auto missing = run_process(temp / "missing.exe", {});
  check(!missing.has_value() && missing.error().find("(os error 2)") != std::string::npos,
        "run_process: a missing program gives the system's text (" + (missing ? std::string() : missing.error()) + ")");

  const fs::path touched = temp / "touched.txt";
  const bool started = start_process(self, {"--child", "--touch", display_path(touched)}).has_value();
  bool seen = false;
  // Polls up to 500 times with 20 ms pauses, about 10 seconds. Comparing the content and not mere
  // existence avoids accepting a file that the child has created but not yet filled.
  for (int i = 0; i < 500 && !seen; ++i) {
    seen = read_whole_file(touched).value_or("") == "touched";
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  check(started && seen, "start_process: runs without being waited for");
}

void check_search(const fs::path& self, const fs::path& temp) {
  const fs::path own = self.parent_path();
  check(own_program_folder() == own, "own_program_folder: the folder of this program");
  const std::string folder = display_path(own);
  const std::string name = display_path(self.filename());
  // The list holds a relative folder, an empty entry and a quoted absolute folder. The search has
  // to pass over the first two and strip the quotes from the third to arrive at self.
  check(find_in_path(name, "relative;;\"" + folder + "\"") == self, "find_in_path: a quoted absolute folder");
  check(!find_in_path(name, ".;relative").has_value(), "find_in_path: relative folders are not searched");
  check(!find_in_path("missing.exe", folder).has_value(), "find_in_path: nothing when missing");
  (void)temp;

  // corvane.exe is built beside this program: it is found there and answers.
  const ProgramAnswer answer = run_main_program("service", "status");
  const std::string text = answer ? *answer : answer.error();
  check(!text.empty() && !text.starts_with("could not run corvane"),
        "run_main_program: corvane.exe beside the program answers (" + text.substr(0, text.find('\n')) + ")");
}

void check_paths(const fs::path& temp) {
  // Redirects ProgramData to a folder with a space and a non-ASCII letter, which keeps the real
  // one out of the test. The Corvane folder must not exist inside it until the first lookup is
  // done.
  const fs::path program_data = temp / L"Program Data \u00e4";
  fs::create_directories(program_data);
  set_env(L"ProgramData", program_data.native());
  auto user = resolve_paths(std::nullopt);
  check(user.has_value() && !user->machine_wide && !user->fingerprint_file &&
            user->config_file.filename() == "corvane.toml" && user->config_file.parent_path().filename() == "config" &&
            user->identity_dir.parent_path().filename() == "data" && user->main_log_file.filename() == "corvane.log",
        "resolve_paths: per-user layout without the product folder");

  // Creating this folder is the only change between the two lookups, so it alone switches the
  // result to the machine-wide layout.
  fs::create_directories(program_data / "Corvane");
  auto wide = resolve_paths(std::nullopt);
  check(wide.has_value() && wide->machine_wide && wide->config_file == program_data / "Corvane" / "corvane.toml" &&
            wide->main_log_file == program_data / "Corvane" / "logs" / "corvane.log" &&
            wide->fingerprint_file == program_data / "Corvane" / "fingerprint.txt",
        "resolve_paths: machine-wide layout when the product folder exists");

  // The Corvane folder still exists here, which shows that a given path takes precedence over it.
  auto given = resolve_paths(temp / "given.toml");
  check(given.has_value() && !given->machine_wide && given->config_file == temp / "given.toml",
        "resolve_paths: a given configuration path selects the per-user layout");
}

void check_system() {
  // The last character lies outside the 16-bit range: it is a surrogate pair in UTF-16 and must
  // become one four-byte UTF-8 sequence, not two three-byte ones.
  set_env(L"CORVANE_WINTEST_TEXT", L"\u00e4\u20ac\U0001F600");
  check(environment_text("CORVANE_WINTEST_TEXT") == "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
        "environment_text: a non-ASCII value as UTF-8");
  check(!environment_text("CORVANE_WINTEST_UNSET").has_value(), "environment_text: an unset variable");
  set_env(L"COMPUTERNAME", L"  STUDIO-PC ");
  check(computer_name() == "STUDIO-PC", "computer_name: COMPUTERNAME trimmed");

  auto url = url_command("https://example.com/");
  // The folder is compared in lower case because its spelling may be System32 or system32. Testing
  // url first guards the dereferences after it.
  check(url && url->program.filename() == "rundll32.exe" &&
            lower_ascii(url->program.parent_path().filename().string()) == "system32" && url->program.is_absolute() &&
            fs::exists(url->program) && url->args.front() == "url.dll,FileProtocolHandler",
        "url_command: rundll32 by full path");
  check(!url_command("http://example.com/"), "url_command: only https");
  // The argument must be made absolute before it is handed on, so that its meaning does not depend
  // on the current folder of the started program.
  auto path = path_command(L"relative folder");
  check(path && path->program.filename() == "explorer.exe" && fs::exists(path->program) &&
            path_from_utf8(path->args.front()).is_absolute(),
        "path_command: explorer by full path, with an absolute path");
}

}  // namespace

int main() {
  const std::vector<std::string> args = process_arguments();
  // Has to come before any check: a child that went on would run the whole test again and start
  // further children.
  if (args.size() >= 2 && args[1] == "--child") return child(args);

  const fs::path self = path_from_utf8(args.at(0));
  const fs::path temp = temp_folder();
  // args[0] may be relative to the current folder, so it is made absolute for starting the child
  // and for comparing with the search results.
  check_processes(fs::absolute(self), temp);
  check_search(fs::absolute(self), temp);
  check_paths(temp);
  check_system();
  std::error_code ignored;
  // Runs after the last check that uses the folder. A failed removal is ignored and does not
  // affect the exit code.
  fs::remove_all(temp, ignored);
  return wincheck::finish();
}
