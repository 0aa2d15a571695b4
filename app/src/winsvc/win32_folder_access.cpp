/*
 * Parses the SDDL text into a security descriptor, takes the access list out of it and sets that
 * list on the folder.
 */
#include "winsvc/win32_folder_access.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "corvane/core/file_io.hpp"

namespace corvane::winsvc {

std::error_code apply_protected_access(const std::filesystem::path& folder, std::string_view sddl) {
  const std::wstring text(sddl.begin(), sddl.end());  // SDDL is ASCII
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return last_os_error();
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  std::error_code result;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) {
    result = last_os_error();
  } else {
    // The call takes a non-const name, hence the writable copy.
    std::wstring name = folder.native();
    const DWORD rc = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr);
    // The call returns its error code directly instead of setting the last error.
    if (rc != ERROR_SUCCESS) result = std::error_code(static_cast<int>(rc), std::system_category());
  }
  // The access list lies inside the descriptor, so the memory may go only after the list has been
  // applied.
  LocalFree(descriptor);
  return result;
}

}  // namespace corvane::winsvc
