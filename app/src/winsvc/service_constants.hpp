// The fixed values of the Windows service `Corvane`: its registration, the access
// each command asks for and the stop wait. The names inside its machine-wide folder
// are those of every data folder (corvane/host/data_names.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace corvane::winsvc {

inline constexpr std::string_view SERVICE_NAME = "Corvane";
inline constexpr std::string_view SERVICE_DISPLAY_NAME = "Corvane keyboard and mouse sharing";
inline constexpr std::string_view SERVICE_DESCRIPTION =
    "Shares this computer's keyboard, mouse, clipboard and files with other computers.";

// Registration: own process, automatic start, normal error control, LocalSystem.
inline constexpr std::uint32_t SERVICE_TYPE_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t START_TYPE_AUTO = 2;
inline constexpr std::uint32_t ERROR_CONTROL_NORMAL = 1;
// Failure actions: three restarts, each after this delay; the count resets after a day.
inline constexpr std::uint32_t SERVICE_RESTART_DELAY_MS = 5000;
inline constexpr int SERVICE_RESTART_ACTIONS = 3;
inline constexpr std::uint32_t SERVICE_FAILURE_RESET_S = 86400;

// Access rights (service manager / service).
inline constexpr std::uint32_t SCM_CONNECT = 0x1;         // SC_MANAGER_CONNECT
inline constexpr std::uint32_t SCM_CREATE_SERVICE = 0x2;  // SC_MANAGER_CREATE_SERVICE
inline constexpr std::uint32_t SVC_QUERY_STATUS = 0x4;    // SERVICE_QUERY_STATUS
inline constexpr std::uint32_t SVC_START = 0x10;          // SERVICE_START
inline constexpr std::uint32_t SVC_STOP = 0x20;           // SERVICE_STOP
inline constexpr std::uint32_t SVC_CHANGE_CONFIG = 0x2;   // SERVICE_CHANGE_CONFIG
inline constexpr std::uint32_t SVC_DELETE = 0x10000;      // DELETE

// Waiting for a stopped service: a status query every 250 ms for at most 20 s.
inline constexpr std::chrono::milliseconds STOP_POLL_INTERVAL{250};
inline constexpr std::chrono::seconds STOP_WAIT_LIMIT{20};

// The system error that says the service is not registered (ERROR_SERVICE_DOES_NOT_EXIST).
inline constexpr int ERROR_SERVICE_MISSING = 1060;

// The log target of the service.
inline constexpr const char* LOG_TARGET = "corvane::winsvc";

}  // namespace corvane::winsvc
