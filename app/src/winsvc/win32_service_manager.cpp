/*
 * Carries the service commands' requests to the Windows service manager. The host connects and
 * hands out a manager, the manager opens or creates the service, and both the manager and the
 * service own their handle and close it when destroyed. The access asked for at each step decides
 * which later calls succeed. Failed service calls come back as the system's error code, while the
 * folder preparation returns a full error.
 */
#include "winsvc/win32_service_manager.hpp"

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "corvane/core/file_io.hpp"
#include "corvane/host/data_names.hpp"
#include "corvane/host/os_error.hpp"
#include "corvane/host/paths.hpp"
#include "winsvc/folder_access.hpp"
#include "winsvc/service_constants.hpp"
#include "winsvc/win32_folder_access.hpp"

namespace corvane::winsvc {
namespace fs = std::filesystem;

namespace {

// Must run directly after the failing call, before another system call can overwrite the last
// error.
std::unexpected<std::error_code> failed() { return std::unexpected(last_os_error()); }

// Uses the path conversion for plain text too: on Windows a path's native form is a UTF-16
// wstring.
std::wstring wide(std::string_view utf8) { return path_from_utf8(utf8).native(); }

// A service-manager handle, closed on destruction.
class Handle {
 public:
  explicit Handle(SC_HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != nullptr) CloseServiceHandle(h_);
  }
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};

class Win32Service final : public Service {
 public:
  explicit Win32Service(SC_HANDLE h) : h_(h) {}

  SysResult<std::uint32_t> query_state() override {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(h_.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                              &needed))
      return failed();
    return status.dwCurrentState;
  }

  SysResult<void> start() override {
    if (!StartServiceW(h_.get(), 0, nullptr)) return failed();
    return {};
  }

  SysResult<void> send_stop() override {
    SERVICE_STATUS status{};
    // Success means the control was taken, not that the service has stopped; the status filled in
    // here is dropped, so waiting for Stopped needs query_state.
    if (!ControlService(h_.get(), SERVICE_CONTROL_STOP, &status)) return failed();
    return {};
  }

  SysResult<void> set_description(std::string_view text) override {
    // The structure holds a non-const pointer, so the text needs a writable copy that lives
    // through the call.
    std::wstring description = wide(text);
    SERVICE_DESCRIPTIONW info{description.data()};
    if (!ChangeServiceConfig2W(h_.get(), SERVICE_CONFIG_DESCRIPTION, &info)) return failed();
    return {};
  }

  SysResult<void> set_failure_actions(int restarts, std::uint32_t restart_delay_ms, std::uint32_t reset_s) override {
    // With 3 and 5000 this gives three equal entries, each a restart after 5000 ms; the service
    // manager repeats the last entry for later failures. The count must not be negative, as the
    // cast would turn it into a huge size.
    std::vector<SC_ACTION> actions(static_cast<std::size_t>(restarts), SC_ACTION{SC_ACTION_RESTART, restart_delay_ms});
    SERVICE_FAILURE_ACTIONSW info{};
    info.dwResetPeriod = reset_s;
    info.lpRebootMsg = nullptr;
    info.lpCommand = nullptr;
    info.cActions = static_cast<DWORD>(actions.size());
    info.lpsaActions = actions.data();
    if (!ChangeServiceConfig2W(h_.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &info)) return failed();
    return {};
  }

  SysResult<void> remove() override {
    // Marks the service for deletion; it disappears once it has stopped and its open handles are
    // closed.
    if (!DeleteService(h_.get())) return failed();
    return {};
  }

 private:
  Handle h_;
};

class Win32ServiceManager final : public ServiceManager {
 public:
  explicit Win32ServiceManager(SC_HANDLE h) : h_(h) {}

  SysResult<std::unique_ptr<Service>> open_service(std::uint32_t access) override {
    const std::wstring name = wide(SERVICE_NAME);
    SC_HANDLE s = OpenServiceW(h_.get(), name.c_str(), access);
    if (s == nullptr) return failed();
    return std::make_unique<Win32Service>(s);
  }

  SysResult<std::unique_ptr<Service>> create_service(std::string_view command_line) override {
    const std::wstring name = wide(SERVICE_NAME);
    const std::wstring display = wide(SERVICE_DISPLAY_NAME);
    const std::wstring binary = wide(command_line);
    // The new handle can change the configuration and start the service, but querying, stopping or
    // deleting through it is refused. The null account means LocalSystem; the other nulls leave
    // out load group, tag, dependencies and password.
    SC_HANDLE s = CreateServiceW(h_.get(), name.c_str(), display.c_str(), SERVICE_CHANGE_CONFIG | SERVICE_START,
                                 SERVICE_TYPE_OWN_PROCESS, START_TYPE_AUTO, ERROR_CONTROL_NORMAL, binary.c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    if (s == nullptr) return failed();
    return std::make_unique<Win32Service>(s);
  }

 private:
  Handle h_;
};

// Creates `folder` and gives it the protected access list `entries`.
Result<void> make_protected_folder(const fs::path& folder, std::span<const AccessEntry> entries) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(os_error(ec));
  // An existing folder is no error above, so its access list is replaced here as well.
  if (auto failed = apply_protected_access(folder, protected_folder_sddl(entries)))
    return std::unexpected(os_error(failed).context("restricting access to " + display_path(folder)));
  return {};
}

class Win32ServiceHost final : public ServiceHost {
 public:
  SysResult<std::unique_ptr<ServiceManager>> connect(std::uint32_t access) override {
    SC_HANDLE h = OpenSCManagerW(nullptr, nullptr, access);
    if (h == nullptr) return failed();
    return std::make_unique<Win32ServiceManager>(h);
  }

  SysResult<fs::path> program_path() override { return own_program_path(); }

  fs::path data_dir() override { return service_data_dir(); }

  Result<void> prepare_data_dir(const fs::path& dir) override {
    // The outer folder comes first, so the identity folder is created beneath an access list that
    // is already in place; a failure here ends the preparation before the identity folder is
    // touched.
    if (auto r = make_protected_folder(dir, MACHINE_FOLDER_ACCESS); !r) return r;
    return make_protected_folder(dir / data_names::IDENTITY_FOLDER, IDENTITY_FOLDER_ACCESS);
  }

  SysResult<std::string> read_file(const fs::path& path) override { return read_whole_file(path); }

  void print(std::string_view line) override {
    // The length is passed because a string_view need not end in a null character.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::unique_ptr<ServiceHost> make_windows_service_host() { return std::make_unique<Win32ServiceHost>(); }

}  // namespace corvane::winsvc
