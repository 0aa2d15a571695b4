// The service main of `Corvane` and its control handler. The service main runs on a
// thread of the dispatcher: it opens service.log, reports running, restricts the
// identity folder and supervises the worker until the stop notice; the control
// handler, on the main thread inside the dispatcher, only sends that notice.
#include "winsvc/win32_service_main.hpp"

#include <windows.h>

#include <optional>
#include <variant>

#include <spdlog/spdlog.h>

#include "corvane/core/channel.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/core/log.hpp"
#include "corvane/core/version.hpp"
#include "corvane/host/data_names.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"
#include "corvane/platform/session.hpp"
#include "logging/logging.hpp"
#include "winsvc/command_line.hpp"
#include "winsvc/control_handler.hpp"
#include "winsvc/folder_access.hpp"
#include "winsvc/service_constants.hpp"
#include "winsvc/service_manager.hpp"
#include "winsvc/supervisor.hpp"
#include "winsvc/win32_folder_access.hpp"

namespace corvane::winsvc {
namespace fs = std::filesystem;

namespace {

using StopNotice = std::monostate;
constexpr DWORD STATUS_WAIT_HINT_MS = 10000;
// How long a worker asked to stop may take to end (its file transfers take up to 3 s).
constexpr DWORD WORKER_STOP_WAIT_MS = 5000;

// The context is the Sender that service_main registered, so it must outlive the registration.
// Sending with try_send keeps the handler from waiting on the supervision; its result is dropped
// because the answer to the service manager does not depend on it.
DWORD WINAPI control_handler(DWORD control, DWORD, LPVOID, LPVOID context) {
  const ControlAnswer answer = answer_control(control);
  if (answer.stop) (void)static_cast<Sender<StopNotice>*>(context)->try_send(StopNotice{});
  return answer.result;
}

// SetServiceStatus with `state` (own process, no error, wait hint 10 s).
std::optional<Error> report_status(SERVICE_STATUS_HANDLE handle, DWORD state, DWORD accepted) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_TYPE_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = accepted;
  status.dwWin32ExitCode = 0;
  status.dwServiceSpecificExitCode = 0;
  status.dwCheckPoint = 0;
  status.dwWaitHint = STATUS_WAIT_HINT_MS;
  if (!SetServiceStatus(handle, &status)) return winapi_error(last_os_error());
  return std::nullopt;
}

class Win32Worker final : public Worker {
 public:
  explicit Win32Worker(SessionProcess process) : process_(std::move(process)) {}
  std::optional<std::uint32_t> exit_code() override { return process_.wait_exit(0); }
  std::optional<std::uint32_t> end() override {
    // A false request_stop, after a wait of up to 5 s, leads to termination; the exit code is then
    // read without a further wait here.
    if (!process_.request_stop(WORKER_STOP_WAIT_MS)) process_.terminate();
    return process_.wait_exit(0);
  }
  std::uint32_t session() const override { return process_.session_id(); }

 private:
  SessionProcess process_;  // its handle is closed with it
};

// Borrows the stop receiver, which must outlive it, and owns the config path and the command line
// that launch reuses for each worker.
class Win32SupervisorHost final : public SupervisorHost {
 public:
  Win32SupervisorHost(Receiver<StopNotice>& stop, fs::path config, std::string command_line)
      : stop_(stop), config_(std::move(config)), command_line_(std::move(command_line)) {}

  std::optional<std::uint32_t> console_session() override {
    const DWORD session = WTSGetActiveConsoleSessionId();
    // The system call returns this value when no session is attached to the console, for example
    // while one is being switched.
    if (session == 0xFFFFFFFF) return std::nullopt;
    return session;
  }

  ConfigStamp config_stamp() override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(config_.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined;
    // halves 1 and 2 give 4294967298.
    return (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  }

  std::expected<std::unique_ptr<Worker>, std::string> launch(std::uint32_t session) override {
    auto process = spawn_in_session(command_line_, session);
    if (!process) return std::unexpected(process.error().display());
    return std::make_unique<Win32Worker>(std::move(*process));
  }

  bool wait_for_stop(std::chrono::milliseconds limit) override {
    std::optional<StopNotice> notice;
    // Only Empty, a wait that ran out, means carry on. A received notice is taken out of the
    // channel, so the caller must act on the first true; supervise leaves its loop there.
    return stop_.recv_for(notice, limit) != RecvStatus::Empty;
  }

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }

 private:
  Receiver<StopNotice>& stop_;
  fs::path config_;
  std::string command_line_;
};

void WINAPI service_main(DWORD, LPWSTR*) {
  const fs::path svc = service_data_dir();
  const fs::path logs = svc / data_names::LOGS_FOLDER;
  std::error_code ignored;
  fs::create_directories(logs, ignored);
  // Logging is set up before the steps that can end the service main, so that fail has somewhere
  // to write.
  if (auto file = open_log_file(logs / data_names::SERVICE_LOG_FILE)) {
    init_service_logging(std::move(*file));
  } else {
    spdlog::default_logger()->set_level(spdlog::level::off);  // no log output at all
  }
  const auto log = logger_for(LOG_TARGET);
  const auto fail = [&](const Error& error) { log->error("service failed: {}", error.chain()); };

  auto [stop_tx, stop_rx] = make_channel<StopNotice>(0);
  // The handler may be called until the process ends, so its sending end is never freed.
  auto* notice = new Sender<StopNotice>(std::move(stop_tx));
  const std::wstring name(SERVICE_NAME.begin(), SERVICE_NAME.end());
  // The pointer comes back as the handler's context; the channel exists before this call, so a
  // notice can be sent from the first control on.
  SERVICE_STATUS_HANDLE status = RegisterServiceCtrlHandlerExW(name.c_str(), control_handler, notice);
  if (status == nullptr) return fail(winapi_error(last_os_error()));
  // Running is reported before the folder work and the supervision, so the service manager is not
  // kept waiting for the start. Stop and shutdown are accepted from here on and reach
  // control_handler.
  if (auto e = report_status(status, SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN)) return fail(*e);
  log->info("service started (Corvane {})", APP_VERSION);

  const fs::path identity = svc / data_names::IDENTITY_FOLDER;
  fs::create_directories(identity, ignored);
  if (auto e = apply_protected_access(identity, protected_folder_sddl(IDENTITY_FOLDER_ACCESS)))
    log->warn("could not restrict {}: {}", display_path(identity), os_error_text(e));

  auto program = own_program_path();
  if (!program) return fail(os_error(program.error()));
  // The command line is built once, so a worker started later gets the same program, folder and
  // log paths as the first.
  Win32SupervisorHost host(
      stop_rx, svc / data_names::CONFIG_FILE,
      worker_command_line(display_path(*program), display_path(svc), display_path(logs / data_names::MAIN_LOG_FILE)));
  supervise(host, display_path(svc / data_names::CONFIG_FILE));

  log->info("service stopped");
  // Stopped comes last, after supervise has ended the worker: once it is reported, the process may
  // be ended at any time. No controls are accepted any more, hence the 0.
  if (auto e = report_status(status, SERVICE_STOPPED, 0)) return fail(*e);
}

}  // namespace

Result<void> run_service_dispatcher() {
  // The table takes a non-const string pointer, so the name is a writable array rather than a
  // literal.
  static wchar_t name[] = L"Corvane";
  SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table))
    return std::unexpected(winapi_error(last_os_error()).context("not started by the Service Control Manager"));
  return {};
}

}  // namespace corvane::winsvc
