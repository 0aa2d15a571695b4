// Applying a protected access list to a folder (Windows).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvane::winsvc {

// Replaces the folder's access list with the one of `sddl` (a "D:P(...)" text), marked
// protected so that nothing is inherited from above; the entries flow on to the files
// and folders inside. Returns the system error of the call that failed.
std::error_code apply_protected_access(const std::filesystem::path& folder, std::string_view sddl);

}  // namespace corvane::winsvc
