// The access lists of the service's folders, as security-descriptor texts (SDDL) that
// the Win32 side applies as protected lists (nothing inherited from above).
//
//   machine-wide folder  SYSTEM and Administrators full control, Users read and execute
//   identity folder      SYSTEM and Administrators full control
//
// Each entry is inherited by the files and folders inside.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::winsvc {

inline constexpr std::string_view SID_LOCAL_SYSTEM = "S-1-5-18";
inline constexpr std::string_view SID_ADMINISTRATORS = "S-1-5-32-544";
inline constexpr std::string_view SID_USERS = "S-1-5-32-545";

inline constexpr std::uint32_t FILE_RIGHTS_FULL = 0x1F01FF;          // FILE_ALL_ACCESS
inline constexpr std::uint32_t FILE_RIGHTS_READ_EXECUTE = 0x1200A9;  // FILE_GENERIC_READ | FILE_GENERIC_EXECUTE

struct AccessEntry {
  std::string_view sid;
  std::uint32_t rights = 0;
};

inline constexpr AccessEntry MACHINE_FOLDER_ACCESS[] = {
    {SID_LOCAL_SYSTEM, FILE_RIGHTS_FULL},
    {SID_ADMINISTRATORS, FILE_RIGHTS_FULL},
    {SID_USERS, FILE_RIGHTS_READ_EXECUTE},
};
inline constexpr AccessEntry IDENTITY_FOLDER_ACCESS[] = {
    {SID_LOCAL_SYSTEM, FILE_RIGHTS_FULL},
    {SID_ADMINISTRATORS, FILE_RIGHTS_FULL},
};

// "D:P" followed by one "(A;OICI;0x{rights};;;{sid})" per entry: a protected list of
// allow entries inherited by files (OI) and folders (CI).
std::string protected_folder_sddl(std::span<const AccessEntry> entries);

}  // namespace corvane::winsvc
