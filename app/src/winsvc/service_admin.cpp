/*
 * Carries out the service subcommands through a ServiceHost, which supplies the service manager,
 * the clock, the files and the output. Commands on an existing service open it with just the
 * rights they use, act, and print a line once they have succeeded. Stopping needs polling, because
 * a sent stop request does not mean that the service has stopped. Install, by contrast, creates
 * the service and sets up its data folder before an optional start.
 */
#include "winsvc/service_admin.hpp"

#include <fmt/format.h>

#include "corvane/host/data_names.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"
#include "corvane/proto/utf8.hpp"
#include "winsvc/command_line.hpp"
#include "winsvc/service_constants.hpp"
#include "winsvc/service_state.hpp"

namespace corvane::winsvc {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view OPENING_MANAGER = "opening the Service Control Manager (run as administrator)";
constexpr std::string_view OPENING_SERVICE = "opening the Corvane service (is it installed? are you administrator?)";
constexpr std::string_view CREATING_SERVICE = "creating service (already installed? run as administrator?)";
constexpr std::string_view STARTING_SERVICE = "starting service";

// Why the service could not be opened, and whether it simply does not exist.
struct OpenFailure {
  Error error;
  bool missing = false;
};

std::expected<std::unique_ptr<Service>, OpenFailure> open_service(ServiceHost& host, std::uint32_t access) {
  auto manager = host.connect(SCM_CONNECT);
  // `missing` stays false here: without a connection nothing is known about whether the service
  // exists.
  if (!manager)
    return std::unexpected(OpenFailure{winapi_error(manager.error()).context(std::string(OPENING_MANAGER))});
  auto service = (*manager)->open_service(access);
  if (!service) {
    return std::unexpected(OpenFailure{winapi_error(service.error()).context(std::string(OPENING_SERVICE)),
                                       service.error().value() == ERROR_SERVICE_MISSING});
  }
  return std::move(*service);
}

// Drops the `missing` flag, for commands to which an absent service is a failure like any other.
Result<std::unique_ptr<Service>> open_or_fail(ServiceHost& host, std::uint32_t access) {
  auto service = open_service(host, access);
  if (!service) return std::unexpected(std::move(service.error().error));
  return std::move(*service);
}

Result<ServiceState> query_state(Service& service) {
  auto raw = service.query_state();
  if (!raw) return std::unexpected(winapi_error(raw.error()));
  return service_state_from(*raw);
}

// Queries until the state is Stopped or STOP_WAIT_LIMIT has passed since the stop was
// sent; the first query comes at once. Returns the last state seen.
Result<ServiceState> wait_for_stopped(ServiceHost& host, Service& service) {
  const auto deadline = host.now() + STOP_WAIT_LIMIT;
  for (;;) {
    auto state = query_state(service);
    // The query comes before the deadline check, so the state returned was read after the last
    // sleep, and the wait can overrun the limit by about one poll interval. Running out of time is
    // no error here: callers must compare the state with Stopped themselves.
    if (!state || *state == ServiceState::Stopped || host.now() >= deadline) return state;
    host.sleep(STOP_POLL_INTERVAL);
  }
}

// Prints nothing, so that start and restart can each report in their own words.
Result<void> start(ServiceHost& host) {
  auto service = open_or_fail(host, SVC_START);
  if (!service) return std::unexpected(service.error());
  if (auto started = (*service)->start(); !started)
    return std::unexpected(winapi_error(started.error()).context(std::string(STARTING_SERVICE)));
  return {};
}

std::string config_line_path(const fs::path& dir) { return display_path(dir / data_names::CONFIG_FILE); }

}  // namespace

// The steps end at the first failure and nothing here undoes the earlier ones: an error after
// `create_service` leaves the service registered.
Result<void> install_service(ServiceHost& host, bool no_start) {
  // Looked up before the manager is contacted, so a failure here changes nothing.
  auto program = host.program_path();
  if (!program) return std::unexpected(os_error(program.error()));

  auto manager = host.connect(SCM_CONNECT | SCM_CREATE_SERVICE);
  if (!manager) return std::unexpected(winapi_error(manager.error()).context(std::string(OPENING_MANAGER)));
  auto service = (*manager)->create_service(service_command_line(display_path(*program)));
  if (!service) return std::unexpected(winapi_error(service.error()).context(std::string(CREATING_SERVICE)));

  if (auto r = (*service)->set_description(SERVICE_DESCRIPTION); !r) return std::unexpected(winapi_error(r.error()));
  if (auto r =
          (*service)->set_failure_actions(SERVICE_RESTART_ACTIONS, SERVICE_RESTART_DELAY_MS, SERVICE_FAILURE_RESET_S);
      !r)
    return std::unexpected(winapi_error(r.error()));

  // The folder is prepared before the start below, so that the service finds it in place on its
  // first run.
  const fs::path dir = host.data_dir();
  if (auto r = host.prepare_data_dir(dir); !r) return std::unexpected(r.error());
  host.print("Corvane service installed.");
  host.print(fmt::format("Config: {}", config_line_path(dir)));

  if (!no_start) {
    // The installed lines are already printed by now; a failed start adds an error but the
    // installation stands.
    if (auto started = (*service)->start(); !started)
      return std::unexpected(winapi_error(started.error()).context(std::string(STARTING_SERVICE)));
    host.print("Corvane service started.");
  }
  return {};
}

Result<void> uninstall_service(ServiceHost& host) {
  auto service = open_or_fail(host, SVC_DELETE | SVC_STOP | SVC_QUERY_STATUS);
  if (!service) return std::unexpected(service.error());
  auto state = query_state(**service);
  if (!state) return std::unexpected(state.error());
  // Unlike in `stop_service`, only a failed query ends the command: a service still running after
  // the time limit goes on to `remove`.
  if (*state != ServiceState::Stopped) {
    (void)(*service)->send_stop();
    // The service manager removes a service that still runs once it has stopped.
    if (auto waited = wait_for_stopped(host, **service); !waited) return std::unexpected(waited.error());
  }
  if (auto r = (*service)->remove(); !r) return std::unexpected(winapi_error(r.error()));
  host.print(
      fmt::format("Corvane service removed. Config and identity in {} were kept.", display_path(host.data_dir())));
  return {};
}

Result<void> start_service(ServiceHost& host) {
  if (auto r = start(host); !r) return r;
  // Printed as soon as the start call succeeds; the state is not polled for Running.
  host.print("Corvane service started.");
  return {};
}

Result<void> stop_service(ServiceHost& host) {
  auto service = open_or_fail(host, SVC_STOP | SVC_QUERY_STATUS);
  if (!service) return std::unexpected(service.error());
  auto state = query_state(**service);
  if (!state) return std::unexpected(state.error());
  // A service that is already stopped counts as success, which also lets restart work on one.
  if (*state != ServiceState::Stopped) {
    (void)(*service)->send_stop();  // a refused request shows in the wait
    state = wait_for_stopped(host, **service);
    if (!state) return std::unexpected(state.error());
    // Any other state here means that the time limit has passed. The message prints the bare count
    // of STOP_WAIT_LIMIT as seconds, so that constant has to keep seconds as its unit.
    if (*state != ServiceState::Stopped) {
      return std::unexpected(Error(fmt::format("the Corvane service did not stop within {} seconds (state: {})",
                                               STOP_WAIT_LIMIT.count(), service_state_text(*state))));
    }
  }
  host.print("Corvane service stopped.");
  return {};
}

Result<void> restart_service(ServiceHost& host) {
  // The stop returns success only once Stopped has been seen, so the start never meets a service
  // that is still ending. If the start then fails, the service stays stopped. A successful restart
  // prints both the stopped and the restarted line.
  if (auto r = stop_service(host); !r) return r;
  if (auto r = start(host); !r) return r;
  host.print("Corvane service restarted.");
  return {};
}

Result<void> print_service_status(ServiceHost& host) {
  const fs::path dir = host.data_dir();
  auto service = open_service(host, SVC_QUERY_STATUS);
  if (service) {
    auto state = query_state(**service);
    if (!state) return std::unexpected(state.error());
    // Reached with query rights alone, so this command asks for no right to change the service.
    host.print(fmt::format("Service: {}", service_state_text(*state)));
  } else if (service.error().missing) {
    // A service that is not installed is an answer, not an error: the paths and fingerprint below
    // are still printed.
    host.print("Service: not installed");
  } else {
    return std::unexpected(std::move(service.error().error));
  }
  host.print(fmt::format("Config:      {}", config_line_path(dir)));
  host.print(fmt::format("Logs:        {}", display_path(dir / data_names::LOGS_FOLDER)));
  auto fingerprint = host.read_file(dir / data_names::FINGERPRINT_FILE);
  // A file that cannot be read or is not valid UTF-8 leads to the placeholder line instead of
  // failing the command. Validity is tested before the text is trimmed and printed.
  if (fingerprint && utf8::is_valid(*fingerprint)) {
    host.print(fmt::format("Fingerprint: {}", utf8::trim_white_space(*fingerprint)));
  } else {
    host.print("Fingerprint: (created on first service start)");
  }
  return {};
}

}  // namespace corvane::winsvc
