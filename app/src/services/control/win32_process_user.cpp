/*
 * Finds the user behind a process and compares or names such users. Both lookups, through the
 * token and through the process list, hand out the SID as a copied byte vector, so results outlive
 * the buffers Windows filled. Failure shows as an empty optional, as false from the comparisons,
 * or as "?" from sid_name.
 */
#include "services/control/win32_process_user.hpp"

#include <memory>

#include <windows.h>
#include <sddl.h>
#include <wtsapi32.h>

#include "corvane/core/path_text.hpp"

namespace corvane {
namespace {

struct HandleCloser {
  void operator()(void* h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// `sid` must be valid, because GetLengthSid reads the length from the SID itself.
Sid copy_sid(PSID sid) {
  const DWORD n = GetLengthSid(sid);
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return Sid(bytes, bytes + n);
}

std::optional<Sid> token_user(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  std::unique_ptr<void, HandleCloser> owner(token);
  DWORD size = 0;
  // This call is meant to fail: it only reports the size needed. A size still 0 means the query
  // failed for some other reason.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return std::nullopt;
  // The SID pointer leads into `buffer`, which is gone after the return, hence the copy.
  return copy_sid(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

std::optional<Sid> listed_user(std::uint32_t pid) {
  WTS_PROCESS_INFOW* list = nullptr;
  DWORD count = 0;
  if (!WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count)) return std::nullopt;
  std::optional<Sid> user;
  for (DWORD i = 0; i < count; ++i) {
    if (list[i].ProcessId == pid && list[i].pUserSid != nullptr && IsValidSid(list[i].pUserSid)) {
      user = copy_sid(list[i].pUserSid);
      // Leaves the loop instead of returning, so that the list is freed on this path too.
      break;
    }
  }
  WTSFreeMemory(list);
  return user;
}

}  // namespace

std::optional<Sid> process_user(void* process, std::uint32_t pid) {
  if (auto user = token_user(process)) return user;
  return listed_user(pid);
}

std::optional<Sid> own_user() { return token_user(GetCurrentProcess()); }

bool same_sid(const Sid& a, const Sid& b) {
  // Two unknown users do not count as the same one, and EqualSid gets no pointer from an empty
  // vector.
  return !a.empty() && !b.empty() &&
         EqualSid(const_cast<unsigned char*>(a.data()), const_cast<unsigned char*>(b.data()));
}

bool is_local_system(const Sid& sid) {
  return !sid.empty() && IsWellKnownSid(const_cast<unsigned char*>(sid.data()), WinLocalSystemSid);
}

std::string sid_name(const Sid& sid) {
  if (sid.empty()) return "?";
  auto* psid = const_cast<unsigned char*>(sid.data());
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  // On success the sizes hold the lengths without the terminator, so a domain_size of 0 means the
  // account has no domain to put in front.
  if (LookupAccountSidW(nullptr, psid, name, &name_size, domain, &domain_size, &use))
    return utf8_from_wide(domain_size > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name));
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(psid, &text)) return "?";
  std::string out = utf8_from_wide(text);
  LocalFree(text);
  return out;
}

}  // namespace corvane
