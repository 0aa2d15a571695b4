/*
 * Starts a separate program to show a web address or a folder. The two public open functions check
 * what they were given and pass it to open_with_desktop(), which picks the platform's program and
 * runs it through start_detached(). That function has one body for Windows and one for POSIX; both
 * return once the program has started and leave it running on its own.
 */
#include "updates/desktop_open.hpp"

#include <thread>

#include "corvane/core/file_io.hpp"
#include "os_error.hpp"
#include "updates/installer_download.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace corvane::settings {
namespace {

#ifdef _WIN32
// The char8_t string makes the path read the bytes as UTF-8; from plain chars Windows would use
// the ANSI code page.
std::wstring widen(const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())).wstring(); }

// Builds a full path from the folder Windows reports, so the program is not looked up along the
// search path: explorer.exe is in the Windows folder, rundll32.exe in the system folder.
std::filesystem::path system_program(const wchar_t* name, bool windows_folder) {
  wchar_t dir[MAX_PATH] = {};
  const UINT n = windows_folder ? GetWindowsDirectoryW(dir, MAX_PATH) : GetSystemDirectoryW(dir, MAX_PATH);
  return std::filesystem::path(std::wstring(dir, n)) / name;
}
#endif

std::string utf8_of(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

void open_with_desktop(const std::string& target, bool is_folder) {
#ifdef _WIN32
  if (is_folder) {
    (void)start_detached(system_program(L"explorer.exe", true), {target});
  } else {
    (void)start_detached(system_program(L"rundll32.exe", false), {"url.dll,FileProtocolHandler", target});
  }
#else
  (void)is_folder;
  (void)start_detached("/usr/bin/xdg-open", {target});
#endif
}

}  // namespace

#ifdef _WIN32

std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments) {
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  for (const auto& a : arguments) {
    const bool quote = a.find_first_of(" \t") != std::string::npos;
    command_line += quote ? L" \"" + widen(a) + L"\"" : L" " + widen(a);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return std::unexpected(os_error_text(last_os_error()));
  }
  // Closing the handles only gives up our hold on the process; it keeps running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

#else

std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments) {
  std::vector<std::string> args{program.filename().string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete before this loop: a later
  // insertion could move them.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns the error number itself instead of setting errno, hence rc is what becomes
  // the error text.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(os_error_text(std::error_code(rc, std::system_category())));
  // Not waited for by the caller; a thread of its own collects its exit.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

#endif

void open_release_page(SettingsApp& app, const Release& release) {
  if (!is_https_address(release.url)) {
    app.status_message = StatusMessage{false, "The release page was not opened because its address is not https."};
    return;
  }
  open_with_desktop(release.url, false);
}

void open_kept_installer_folder(const SettingsApp& app) {
  // A bare file name has no parent folder to show.
  if (!app.kept_installer || !app.kept_installer->has_parent_path()) return;
  open_with_desktop(utf8_of(app.kept_installer->parent_path()), true);
}

}  // namespace corvane::settings
