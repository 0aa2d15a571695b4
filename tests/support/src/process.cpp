/*
 * Runs other programs for tests. start() prepares everything, forks and execs, and returns a
 * Process that owns the child and the parent's pipe ends. The child's end is recorded once,
 * through reap(); with a status stored, the pid is neither signalled nor waited for again, since
 * the system may have given it to another process. Piped output reaches output_ only while
 * read_output() is being called, by wait_for_output() or finish(). Destroying a Process kills a
 * child that still runs.
 */
#include "corvane/testing/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>

#include "corvane/testing/files.hpp"

extern char** environ;

namespace corvane::testing {

std::string ExitStatus::describe() const {
  if (exited) return "exit code " + std::to_string(code);
  return std::string("killed by signal ") + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

namespace {

using std::chrono::milliseconds;

// Starts from this process's environment and applies the options on top: an entry with a value
// sets or replaces the variable, one without a value removes it. The map leaves one entry per
// name.
std::vector<std::string> build_env(const ProcessOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    // Split at the first '=', so "A=b=c" becomes the name A with the value "b=c".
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

// Both ends are close-on-exec, so the new program keeps just the copies that dup2() makes on its
// standard descriptors. -1 marks an end that was not opened.
struct Pipe {
  int read = -1, write = -1;
  void open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    read = fds[0];
    write = fds[1];
  }
};

// What the child does between fork and exec: only async-signal-safe calls.
struct ChildSetup {
  // Taken before the fork, for the check in child_exec().
  pid_t parent;
  int death_signal;
  const char* out;
  const char* err;
  int stdin_fd;   // the pipe's read end, or -1 for /dev/null
  int output_fd;  // the pipe's write end, or -1 for the files
  // Becomes descriptor 3 in the new program; negative passes none.
  int pass_fd;
  const char* cwd;  // nullptr: this process's
  char* const* argv;
  char* const* envp;
};

// Exit code 126 means that the setup failed, 127 that the program could not be executed. The
// parent sees both as ordinary exit codes.
[[noreturn]] void child_exec(const ChildSetup& s) {
  ::prctl(PR_SET_PDEATHSIG, s.death_signal);
  // A parent that died before the prctl() call would never trigger the death signal; the changed
  // parent pid gives that case away.
  if (::getppid() != s.parent) ::_exit(126);
  ::setpgid(0, 0);
  int in_fd = s.stdin_fd >= 0 ? s.stdin_fd : ::open("/dev/null", O_RDONLY);
  // Append mode lets stdout and stderr name the same file without overwriting each other.
  int out_fd = s.output_fd >= 0 ? s.output_fd : ::open(s.out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  int err_fd = s.output_fd >= 0 ? s.output_fd : ::open(s.err, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
  if (s.pass_fd >= 0) {
    // dup2() clears close-on-exec on the copy but does nothing when both numbers are equal, so a
    // descriptor that already is 3 has its flag cleared by hand.
    if (s.pass_fd == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else if (::dup2(s.pass_fd, 3) < 0) {
      ::_exit(126);
    }
  }
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  // Changed after the output files were opened, so their relative paths count from the parent's
  // directory, while a relative program path with a slash counts from the new one.
  if (s.cwd != nullptr && ::chdir(s.cwd) != 0) ::_exit(126);
  // Default signal handling and mask for the new program.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execvpe(s.argv[0], s.argv, s.envp);
  ::_exit(127);
}

}  // namespace

Process Process::start(const ProcessOptions& options) {
  if (options.argv.empty()) throw std::invalid_argument("Process::start: empty argv");
  std::vector<std::string> env = build_env(options);
  std::vector<char*> argv, envp;
  // These pointers borrow from options and env, which must stay unchanged until the fork. Both
  // arrays end in a null pointer, as exec requires.
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string out = options.stdout_path.empty() ? "/dev/null" : options.stdout_path.string();
  const std::string err = options.stderr_path.empty() ? "/dev/null" : options.stderr_path.string();
  const std::string cwd = options.cwd.string();
  Pipe in, output;
  if (options.pipe_stdin) in.open();
  if (options.pipe_output) output.open();

  // Strings and arrays are complete before the fork, because allocating in the child could hang on
  // a heap lock that another thread held at that moment.
  const ChildSetup setup{::getpid(),  options.death_signal, out.c_str(),     err.c_str(),
                         in.read,     output.write,         options.pass_fd, cwd.empty() ? nullptr : cwd.c_str(),
                         argv.data(), envp.data()};
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) child_exec(setup);

  Process p;
  p.pid_ = pid;
  // On failure this is -1, and wait() falls back to short sleeps.
  p.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // The parent must drop the child's ends: with a write end of the output pipe still open here,
  // read_output() would never see the end of the output.
  if (in.read >= 0) ::close(in.read);
  if (output.write >= 0) ::close(output.write);
  p.stdin_fd_ = in.write;
  p.output_fd_ = output.read;
  return p;
}

Process::~Process() {
  kill();
  close_fds();
}

// The source is left with -1 everywhere, so its destructor neither kills the child nor closes the
// descriptors.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      output_(std::move(other.output_)),
      status_(std::move(other.status_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far has to be killed and reaped before its pid is overwritten.
    kill();
    close_fds();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    output_fd_ = std::exchange(other.output_fd_, -1);
    output_ = std::move(other.output_);
    status_ = std::move(other.status_);
  }
  return *this;
}

void Process::close_fds() {
  for (int* fd : {&pidfd_, &stdin_fd_, &output_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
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

// Also does the reaping: the first call after the child ended stores its status.
bool Process::running() {
  if (pid_ < 0 || status_) return false;
  int raw = 0;
  const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    reap(raw);
    return false;
  }
  return r == 0;
}

void Process::signal(int sig) {
  // An ended child keeps its pid until it is reaped, so the pid cannot pass to another process
  // between this check and the signal.
  if (running()) ::kill(pid_, sig);
}

// The wait has no time limit because SIGKILL cannot be caught. A child that had already ended by
// itself still reports its own status.
void Process::kill() {
  if (pid_ < 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  reap(raw);
}

// Gives nullopt on timeout and leaves the child running. The child is checked before the clock, so
// a zero timeout still picks up one that has ended.
std::optional<ExitStatus> Process::wait(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // The pidfd turns readable when the child ends; without one, look again soon.
    pollfd p{pidfd_, POLLIN, 0};
    if (pidfd_ >= 0) {
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      ::poll(nullptr, 0, static_cast<int>(std::min<long>(left.count(), 10)));
    }
  }
  return status_;
}

// Blocks while the pipe is full; after a failed write the remaining bytes are dropped.
void Process::write_stdin(const std::string& bytes) {
  std::size_t done = 0;
  while (stdin_fd_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(stdin_fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Process::close_stdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

// True means that more may come, and covers a wait that ran out with nothing to read. False means
// end of output, a read error or no output pipe.
bool Process::read_output(milliseconds wait) {
  if (output_fd_ < 0) return false;
  pollfd p{output_fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buf[4096];
  const ssize_t n = ::read(output_fd_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

// Searches all output since the start, so a needle seen earlier matches at once and one split over
// two reads is found too.
bool Process::wait_for_output(const std::string& needle, milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (output_.find(needle) == std::string::npos) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_output(left)) return output_.find(needle) != std::string::npos;
  }
  return true;
}

// Closing stdin lets a child that reads to the end of its input finish by itself. It is killed
// once its output ends or the limit passes, so the stored status can be that of SIGKILL.
std::string Process::finish(milliseconds limit) {
  close_stdin();
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_output(left)) break;
  }
  kill();
  return output_;
}

RunResult run_program(const ProcessOptions& options, milliseconds timeout, const std::filesystem::path& scratch_dir) {
  // Gives each call its own files, run0.out and run0.err, then run1.out and so on. As they are
  // opened for append, a repeated name would mix two runs.
  static std::atomic<unsigned> counter{0};
  const unsigned n = counter++;
  ProcessOptions o = options;
  o.stdout_path = scratch_dir / ("run" + std::to_string(n) + ".out");
  o.stderr_path = scratch_dir / ("run" + std::to_string(n) + ".err");
  o.pipe_output = false;
  Process p = Process::start(o);
  RunResult r;
  r.status = p.wait(timeout);
  // Does nothing if the child has ended; after a timeout it stops the child before its files are
  // read. r.status stays empty in that case.
  p.kill();
  r.out = read_file(o.stdout_path);
  r.err = read_file(o.stderr_path);
  return r;
}

std::optional<std::string> sanitizer_report(std::string_view output) {
  // What each sanitizer's report begins with (UBSan: "file:line:col: runtime error: ...").
  static constexpr std::string_view MARKS[] = {"ERROR: AddressSanitizer",  "ERROR: LeakSanitizer",
                                               ": runtime error: ",        "SUMMARY: UndefinedBehaviorSanitizer",
                                               "WARNING: ThreadSanitizer", "AddressSanitizer:DEADLYSIGNAL"};
  std::size_t first = std::string_view::npos;
  // npos is the largest value, so min() keeps the earliest mark found and leaves npos when there
  // is none.
  for (auto mark : MARKS) first = std::min(first, output.find(mark));
  if (first == std::string_view::npos) return std::nullopt;
  // Widens the hit to its whole line. In "ok\na.c:3:5: runtime error: x\n" the mark is at 10, the
  // newline before it at 2 and the one after it at 28, so characters 3 to 27 are returned.
  const std::size_t begin = output.rfind('\n', first);
  const std::size_t start = begin == std::string_view::npos ? 0 : begin + 1;
  const std::size_t end = output.find('\n', first);
  return std::string(output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace corvane::testing
