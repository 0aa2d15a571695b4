// The user a Windows process runs as, for the control port's checks: read from the
// process's token, or, where that token is out of reach (a program with more rights
// than this one), from the session manager's list of processes, which names the
// user of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A security identifier, as bytes.
using Sid = std::vector<unsigned char>;

// The user of `process` (a handle opened with PROCESS_QUERY_LIMITED_INFORMATION)
// whose id is `pid`; nothing when it cannot be told.
std::optional<Sid> process_user(void* process, std::uint32_t pid);

// The user this process runs as.
std::optional<Sid> own_user();

bool same_sid(const Sid& a, const Sid& b);
// LocalSystem (S-1-5-18).
bool is_local_system(const Sid& sid);
// "DOMAIN\name", or the SID's text form when it has no name.
std::string sid_name(const Sid& sid);

}  // namespace corvane
