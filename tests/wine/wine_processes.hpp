// The processes of one Wine prefix, as this side sees them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::wine {

// Ids of the processes of `prefix` whose command line (arguments joined by blanks)
// contains every one of `needles`.
std::vector<int> prefix_processes(const std::filesystem::path& prefix, const std::vector<std::string>& needles);

}  // namespace corvane::wine
