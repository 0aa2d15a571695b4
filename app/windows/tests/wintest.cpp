// Checks of the program shell's Windows paths and of the identity files on a real (or
// emulated) Windows system. Prints one PASS or FAIL line per check and "ALL PASSED"
// at the end; the exit code is the number of failures (capped at 100).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/net/identity.hpp"
#include "shell/paths.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

std::wstring sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring out = text;
  LocalFree(text);
  return out;
}

std::wstring current_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  std::wstring out;
  if (size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size))
    out = sid_text(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  CloseHandle(token);
  return out;
}

// The DACL of a file: whether it is protected, and its allow entries as (SID, mask).
struct Dacl {
  bool read = false;
  bool is_protected = false;
  std::vector<std::pair<std::wstring, ACCESS_MASK>> allowed;
  int other_entries = 0;
};

Dacl read_dacl(const fs::path& file) {
  Dacl out;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                            nullptr, &sd) != ERROR_SUCCESS)
    return out;
  out.read = true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(sd, &control, &revision)) out.is_protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      out.allowed.emplace_back(sid_text(&allowed->SidStart), allowed->Mask);
    } else {
      ++out.other_entries;
    }
  }
  LocalFree(sd);
  return out;
}

bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool is_fingerprint(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void identity_checks(const fs::path& root) {
  const fs::path folder = root / L"identit\u00e4t \u20ac\U0001F600";
  auto first = load_or_create_identity(folder, "office-pc");
  check(first.has_value(), "identity created in a folder with a non-ASCII name");
  if (!first) return;
  check(is_fingerprint(first->fingerprint()), "fingerprint is 64 lowercase hexadecimal characters");
  check(fs::exists(folder / L"cert.der") && fs::exists(folder / L"key.der"), "cert.der and key.der written");

  auto again = load_or_create_identity(folder, "office-pc");
  check(again && again->cert_der == first->cert_der && again->key_der == first->key_der,
        "loading again returns the same bytes");

  const Dacl key = read_dacl(folder / L"key.der");
  const std::wstring user = current_user();
  auto allowed = key.allowed;
  std::sort(allowed.begin(), allowed.end());
  std::vector<std::pair<std::wstring, ACCESS_MASK>> wanted = {{user, FILE_ALL_ACCESS}, {L"S-1-5-18", FILE_ALL_ACCESS}};
  std::sort(wanted.begin(), wanted.end());
  check(key.read && !user.empty() && allowed == wanted && key.other_entries == 0,
        "key.der grants full access to the current user and LocalSystem only");
  if (running_under_wine()) {
    // Wine rebuilds a file's DACL from its Unix mode and drops the protection flag.
    std::printf("SKIP key.der has a protected DACL (not kept by Wine)\n");
  } else {
    check(key.is_protected, "key.der has a protected DACL (nothing inherited)");
  }
  const Dacl cert = read_dacl(folder / L"cert.der");
  auto cert_allowed = cert.allowed;
  std::sort(cert_allowed.begin(), cert_allowed.end());
  check(cert.read && !cert.is_protected && cert_allowed != wanted, "cert.der keeps the folder's usual rights");

  // Only key.der missing: both files are replaced (the rename replaces cert.der).
  fs::remove(folder / L"key.der");
  auto fresh = load_or_create_identity(folder, "office-pc");
  check(fresh && fresh->fingerprint() != first->fingerprint(), "a missing key.der gives a new identity");
  auto reloaded = load_or_create_identity(folder, "office-pc");
  check(fresh && reloaded && reloaded->fingerprint() == fresh->fingerprint(), "the replaced files load back");

  int leftovers = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == L".tmp") ++leftovers;
  check(leftovers == 0, "no temporary files remain");
}

void path_checks() {
  const fs::path wide = L"C:\\d\u00e4\u20ac\U0001F600\\x.toml";
  check(path_from_utf8("C:\\d\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\\x.toml") == wide, "UTF-8 text becomes the wide path");
  check(display_path(wide) == "C:\\d\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\\x.toml", "a wide path is shown as UTF-8");
  check(path_from_utf8("a\xff") == fs::path(L"a\uFFFD"), "ill-formed UTF-8 becomes U+FFFD");

  auto data = user_data_dir();
  check(data && data->filename() == L"data" && data->parent_path().filename() == L"Corvane" && data->is_absolute(),
        "per-user data folder is LocalAppData\\Corvane\\data");
  auto config = user_config_dir();
  check(config && config->filename() == L"config" && config->parent_path().filename() == L"Corvane",
        "per-user configuration folder is RoamingAppData\\Corvane\\config");

  FilesConfig files;
  files.download_dir = "E:\\in";
  auto given = resolve_download_dir(files, fs::path(L"D"));
  check(given && given->native() == L"E:\\in", "download_dir is used unchanged");

  files.download_dir.reset();
  _wputenv(L"PUBLIC=");
  _wputenv(L"ProgramData=");
  auto service_downloads = resolve_download_dir(files, fs::path(L"D"));
  check(service_downloads && service_downloads->native() == L"C:\\Users\\Public\\Downloads\\Corvane",
        "forced data folder without PUBLIC downloads to C:\\Users\\Public\\Downloads\\Corvane");
  check(service_data_dir().native() == L"C:\\ProgramData\\Corvane", "without ProgramData the machine folder is C:\\ProgramData\\Corvane");
  _wputenv(L"PUBLIC=P:\\\u00f6ffentlich");
  service_downloads = resolve_download_dir(files, fs::path(L"D"));
  check(service_downloads && service_downloads->native() == L"P:\\\u00f6ffentlich\\Downloads\\Corvane",
        "PUBLIC is taken as a wide string");
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  const fs::path root = fs::path(std::wstring(temp, n)) / (L"corvane-app-wintest-" + std::to_wstring(GetCurrentProcessId()));
  std::error_code ec;
  fs::remove_all(root, ec);

  identity_checks(root);
  path_checks();

  fs::remove_all(root, ec);
  if (failures == 0) std::printf("ALL PASSED\n");
  std::fflush(stdout);
  return std::min(failures, 100);
}
