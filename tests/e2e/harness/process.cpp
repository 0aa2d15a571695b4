/*
 * Starts a child program with fork and execve, follows it by its pid and records how it ended. A
 * Process owns one child; running(), wait() and kill() can each reap it, and the status is stored
 * at that moment. From then on no signal is sent, because the kernel may give the pid to another
 * process. Whatever allocates memory, such as the environment and argument arrays, is prepared
 * before the fork. run_program builds on this for programs that run to their end.
 */
#include "harness/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace corvane::e2e {

std::string ExitStatus::describe() const {
  if (exited) return "exit code " + std::to_string(code);
  return std::string("killed by signal ") + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

namespace {

std::vector<std::string> build_env(const ProcessOptions& options) {
  // A map, so that a change replaces the inherited value instead of adding a second entry with the
  // same name.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    // Split at the first '=', since a value may contain more of them: "A=b=c" is A with the value
    // "b=c".
    auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [key, value] : options.env) {
    if (value) {
      env[key] = *value;
    } else {
      env.erase(key);
    }
  }
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void child_exec(pid_t parent, const char* out, const char* err, int pass_fd, char* const* argv,
                             char* const* envp) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before prctl took effect, and then no death signal would ever come; a
  // changed parent pid shows this.
  if (::getppid() != parent) ::_exit(126);
  ::setpgid(0, 0);
  int in_fd = ::open("/dev/null", O_RDONLY);
  // Appending keeps the output of an earlier run on the same path, so line indices into a log stay
  // valid over a restart.
  int out_fd = ::open(out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  int err_fd = ::open(err, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
  if (pass_fd >= 0) {
    // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so the flag
    // is cleared directly.
    if (pass_fd == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else if (::dup2(pass_fd, 3) < 0) {
      ::_exit(126);
    }
  }
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  // Default signal handling and mask for the new program.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

Process Process::start(const ProcessOptions& options) {
  if (options.argv.empty()) throw std::invalid_argument("Process::start: empty argv");
  std::vector<std::string> env = build_env(options);
  std::vector<char*> argv, envp;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::string out = options.stdout_path.empty() ? "/dev/null" : options.stdout_path.string();
  std::string err = options.stderr_path.empty() ? "/dev/null" : options.stderr_path.string();

  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) child_exec(parent, out.c_str(), err.c_str(), options.pass_fd, argv.data(), envp.data());
  Process p;
  p.pid_ = pid;
  return p;
}

Process::~Process() { kill(); }

// The source is left with pid -1, so its destructor does not kill the child that has moved.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::move(other.status_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::move(other.status_);
  }
  return *this;
}

void Process::reap(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  status_ = s;
}

bool Process::running() {
  if (pid_ < 0 || status_) return false;
  int raw = 0;
  // WNOHANG gives 0 while the child lives and its pid once it has ended. That same call reaps it
  // and cannot be repeated, so the raw status must be kept now.
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    reap(raw);
    return false;
  }
  return r == 0;
}

void Process::signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

void Process::kill() {
  if (pid_ < 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  reap(raw);
}

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // A handle without a child also returns here, at once and with an empty status.
    if (!running()) return status_;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

RunResult run_program(const ProcessOptions& options, std::chrono::milliseconds timeout,
                      const std::filesystem::path& scratch_dir) {
  static std::atomic<unsigned> counter{0};
  unsigned n = counter++;
  ProcessOptions o = options;
  o.stdout_path = scratch_dir / ("run" + std::to_string(n) + ".out");
  o.stderr_path = scratch_dir / ("run" + std::to_string(n) + ".err");
  Process p = Process::start(o);
  RunResult r;
  // Taken before kill(), so that after a timeout the status stays empty instead of showing our own
  // SIGKILL.
  r.status = p.wait(timeout);
  p.kill();
  r.out = read_file(o.stdout_path);
  r.err = read_file(o.stderr_path);
  return r;
}

}  // namespace corvane::e2e
