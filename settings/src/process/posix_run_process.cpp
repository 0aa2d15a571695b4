// Starting programs on Linux: posix_spawn with standard input from /dev/null and no
// other descriptor of this program, reaped once they end.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "corvane/core/file_io.hpp"
#include "corvane/host/os_error.hpp"
#include "process/run_process.hpp"
#include "process/run_process_system.hpp"

extern char** environ;

namespace corvane::settings {
namespace fs = std::filesystem;

char path_list_separator() { return ':'; }

std::string_view path_entry_folder(std::string_view entry) { return entry; }

bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

namespace {

std::string start_error(int code) { return os_error_text(std::error_code(code, std::system_category())); }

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
  OwnedFile out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(start_error(errno));
  OwnedFile err_r(err_pipe[0]), err_w(err_pipe[1]);

  auto pid = spawn(program, args, out_w.get(), err_w.get());
  if (!pid) return std::unexpected(pid.error());
  (void)out_w.close();
  (void)err_w.close();

  // Both pipes are drained together, so a child that fills one cannot stall.
  ProcessOutput result;
  pollfd fds[2] = {{out_r.get(), POLLIN, 0}, {err_r.get(), POLLIN, 0}};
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
        fds[i].fd = -1;  // end of stream (the descriptor closes with its OwnedFile)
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

}  // namespace corvane::settings
