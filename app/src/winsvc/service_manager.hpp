// What the `service` commands need of the system, as small interfaces: a connection to
// the service manager, an open service, and the machine around them. The Win32
// implementation (win32_service_manager.hpp) calls the service manager's API; tests use
// scripted ones. Every failed call reports the system's error code.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "corvane/core/error.hpp"

namespace corvane::winsvc {

template <typename T>
using SysResult = std::expected<T, std::error_code>;

// "IO error in winapi call" caused by the system's error (its text and "(os error {})").
Error winapi_error(const std::error_code& code);

// An open service handle; closed when destroyed.
class Service {
 public:
  virtual ~Service() = default;
  // The service's current state (dwCurrentState), unchecked.
  virtual SysResult<std::uint32_t> query_state() = 0;
  // StartServiceW without arguments.
  virtual SysResult<void> start() = 0;
  // ControlService with SERVICE_CONTROL_STOP.
  virtual SysResult<void> send_stop() = 0;
  // ChangeServiceConfig2W with the description.
  virtual SysResult<void> set_description(std::string_view text) = 0;
  // ChangeServiceConfig2W with the failure actions: `restarts` restarts after
  // `restart_delay_ms` each, the failure count reset after `reset_s` seconds.
  virtual SysResult<void> set_failure_actions(int restarts, std::uint32_t restart_delay_ms, std::uint32_t reset_s) = 0;
  // DeleteService.
  virtual SysResult<void> remove() = 0;
};

// An open handle of the local service manager; closed when destroyed.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // OpenServiceW of `Corvane` with `access`.
  virtual SysResult<std::unique_ptr<Service>> open_service(std::uint32_t access) = 0;
  // CreateServiceW of `Corvane` with its fixed registration and `command_line`,
  // asking for change-configuration and start access.
  virtual SysResult<std::unique_ptr<Service>> create_service(std::string_view command_line) = 0;
};

// The machine the commands run on.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // OpenSCManagerW of the local computer with `access`.
  virtual SysResult<std::unique_ptr<ServiceManager>> connect(std::uint32_t access) = 0;
  // The full path of the running program file.
  virtual SysResult<std::filesystem::path> program_path() = 0;
  // The machine-wide folder (service_data_dir).
  virtual std::filesystem::path data_dir() = 0;
  // Creates the machine-wide folder and its identity folder with their access lists.
  virtual Result<void> prepare_data_dir(const std::filesystem::path& dir) = 0;
  // The whole content of a file.
  virtual SysResult<std::string> read_file(const std::filesystem::path& path) = 0;
  // Writes one line of output (the line feed is added) and flushes it.
  virtual void print(std::string_view line) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace corvane::winsvc
