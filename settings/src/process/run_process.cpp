#include "process/run_process.hpp"

#include "process/windows_command_line.hpp"

#include <system_error>

#include "corvane/core/file_io.hpp"
#include "corvane/host/environment.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"

#ifdef _WIN32
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;
#endif

namespace corvane::settings {
namespace fs = std::filesystem;

namespace {

std::string start_error(int code) { return os_error_text(std::error_code(code, std::system_category())); }

bool is_executable_file(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return false;
#ifdef _WIN32
  return true;
#else
  return ::access(p.c_str(), X_OK) == 0;
#endif
}

}  // namespace

std::optional<fs::path> find_in_path(std::string_view file_name, std::string_view search_path) {
#ifdef _WIN32
  constexpr char SEPARATOR = ';';
#else
  constexpr char SEPARATOR = ':';
#endif
  while (true) {
    const std::size_t end = search_path.find(SEPARATOR);
    std::string_view entry = search_path.substr(0, end);
#ifdef _WIN32
    // Windows allows a folder in double quotes.
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
#endif
    const fs::path folder = path_from_utf8(entry);
    if (!entry.empty() && folder.is_absolute()) {
      fs::path candidate = folder / path_from_utf8(file_name);
      if (is_executable_file(candidate)) return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(end + 1);
  }
}

std::optional<fs::path> find_program(std::string_view file_name) {
  const std::optional<std::string> path = environment_text("PATH");
  if (!path) return std::nullopt;
  return find_in_path(file_name, *path);
}

#ifdef _WIN32

namespace {

std::wstring wide(std::string_view text) { return path_from_utf8(text).native(); }

std::vector<std::wstring> wide_args(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::wstring> out{program.native()};
  for (const std::string& a : args) out.push_back(wide(a));
  return out;
}

// A handle closed when it goes out of scope.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

void read_all(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

// Starts the child; `inherit` lists the handles it may inherit (its standard handles).
std::expected<PROCESS_INFORMATION, std::string> create(const fs::path& program, const std::vector<std::string>& args,
                                                       STARTUPINFOEXW& info, std::vector<HANDLE> inherit) {
  std::wstring command_line = windows_command_line(wide_args(program, args));
  SIZE_T size = 0;
  std::vector<unsigned char> attributes;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
  if (!inherit.empty()) {
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                   inherit.size() * sizeof(HANDLE), nullptr, nullptr))
      return std::unexpected(start_error(static_cast<int>(GetLastError())));
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  info.StartupInfo.cb = inherit.empty() ? sizeof(STARTUPINFOW) : sizeof(STARTUPINFOEXW);
  PROCESS_INFORMATION process{};
  const BOOL ok = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit.empty() ? FALSE : TRUE,
                                 flags, nullptr, nullptr, &info.StartupInfo, &process);
  const DWORD error = GetLastError();
  if (info.lpAttributeList != nullptr) DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!ok) return std::unexpected(start_error(static_cast<int>(error)));
  return process;
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const fs::path& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inheritable, 0))
    return std::unexpected(start_error(static_cast<int>(GetLastError())));
  Handle out_r(out_read), out_w(out_write);
  if (!CreatePipe(&err_read, &err_write, &inheritable, 0))
    return std::unexpected(start_error(static_cast<int>(GetLastError())));
  Handle err_r(err_read), err_w(err_write);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (null_in.h == INVALID_HANDLE_VALUE) return std::unexpected(start_error(static_cast<int>(GetLastError())));

  STARTUPINFOEXW info{};
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = null_in.h;
  info.StartupInfo.hStdOutput = out_write;
  info.StartupInfo.hStdError = err_write;
  auto process = create(program, args, info, {null_in.h, out_write, err_write});
  if (!process) return std::unexpected(process.error());
  Handle child(process->hProcess), thread(process->hThread);
  // Only the child holds the writing ends now, so the reads end when it does.
  out_w.reset();
  err_w.reset();
  null_in.reset();

  ProcessOutput result;
  std::thread err_reader([&] { read_all(err_read, result.err); });
  read_all(out_read, result.out);
  err_reader.join();
  WaitForSingleObject(child.h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.h, &code);
  result.exit_code = static_cast<int>(code);
  return result;
}

std::expected<void, std::string> start_process(const fs::path& program, const std::vector<std::string>& args) {
  STARTUPINFOEXW info{};
  auto process = create(program, args, info, {});
  if (!process) return std::unexpected(process.error());
  CloseHandle(process->hThread);
  CloseHandle(process->hProcess);
  return {};
}

#else

namespace {

// A file descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int v) : fd(v) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::vector<char*> argv_of(const fs::path& program, const std::vector<std::string>& args, std::string& program_text) {
  program_text = program.string();
  std::vector<char*> argv{program_text.data()};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// posix_spawn with standard input from /dev/null and the given output descriptors
// (-1: inherited).
std::expected<pid_t, std::string> spawn(const fs::path& program, const std::vector<std::string>& args, int out,
                                        int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  // Nothing else of this program (display connection, open files) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::string program_text;
  std::vector<char*> argv = argv_of(program, args, program_text);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(start_error(rc));
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const fs::path& program, const std::vector<std::string>& args) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(start_error(errno));
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(start_error(errno));
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

  auto pid = spawn(program, args, out_w.fd, err_w.fd);
  if (!pid) return std::unexpected(pid.error());
  out_w.reset();
  err_w.reset();

  // Both pipes are drained together, so a child that fills one cannot stall.
  ProcessOutput result;
  pollfd fds[2] = {{out_r.fd, POLLIN, 0}, {err_r.fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[8192];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // end of stream (the descriptor closes with its Fd)
        --open;
      }
    }
  }
  result.exit_code = wait_for(*pid);
  return result;
}

std::expected<void, std::string> start_process(const fs::path& program, const std::vector<std::string>& args) {
  auto pid = spawn(program, args, -1, -1);
  if (!pid) return std::unexpected(pid.error());
  // Reap the child whenever it ends, so it leaves no zombie behind.
  std::thread([child = *pid] { wait_for(child); }).detach();
  return {};
}

#endif

std::optional<fs::path> own_program_folder() {
  auto program = own_program_path();
  if (!program || program->empty()) return std::nullopt;
  return program->parent_path();
}

}  // namespace corvane::settings
