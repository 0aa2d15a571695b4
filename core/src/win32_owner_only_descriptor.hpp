// Windows security descriptors for files and folders that only their owner may open
// (internal to the core).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>
#include <sddl.h>

namespace corvane {

// The current user's SID as text ("S-1-5-21-..."), or empty.
inline std::wstring current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::wstring out;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buf(size);
  LPWSTR text = nullptr;
  if (size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) {
    out = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return out;
}

// A security descriptor whose protected DACL grants full access to the current
// user and to LocalSystem (which can read any file anyway) and to nobody else;
// nothing is inherited from the parent folder. For a folder, Inherit::Yes passes
// the same two entries on to every file and folder created inside it.
class OwnerOnlyDescriptor {
 public:
  enum class Inherit { No, Yes };
  explicit OwnerOnlyDescriptor(Inherit inherit) {
    const std::wstring user = current_user_sid();
    if (user.empty()) return;
    const std::wstring flags = inherit == Inherit::Yes ? L"OICI" : L"";
    const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + user + L")(A;" + flags + L";FA;;;SY)";
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_, nullptr);
  }
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;
  ~OwnerOnlyDescriptor() { LocalFree(sd_); }
  PSECURITY_DESCRIPTOR get() const { return sd_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
};

}  // namespace corvane
