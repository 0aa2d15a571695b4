// Checks of the program shell's Windows paths and of the identity files on a real (or
// emulated) Windows system. Prints one PASS or FAIL line per check and "ALL PASSED"
// at the end; the exit code is the number of failures (capped at 100).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/config.hpp"
#include "corvane/core/file_io.hpp"
#include "corvane/host/paths.hpp"
#include "corvane/net/identity.hpp"
#include "corvane/platform/session.hpp"
#include "corvane/testing/check_program.hpp"
#include "shell/stop_signals.hpp"
#include "winsvc/folder_access.hpp"
#include "winsvc/win32_folder_access.hpp"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

using wincheck::check;

// The S-1-... text lets SIDs be compared and sorted as plain strings. A failed conversion gives an
// empty string, which matches none of the SIDs that the checks expect.
std::wstring sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring out = text;
  // The system allocated this text, so it goes back through LocalFree once `out` holds its own
  // copy.
  LocalFree(text);
  return out;
}

// Takes the SID from the process token. Every failure ends in an empty string, which the caller
// has to test for before it compares.
std::wstring current_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // Called without a buffer only to learn the size: a TOKEN_USER is followed by a SID of varying
  // length. If `size` stays 0, the second call is skipped.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  std::wstring out;
  // The Sid pointer leads into `buf`, so the text is made while the buffer is still alive.
  if (size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size))
    out = sid_text(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  CloseHandle(token);
  return out;
}

// The DACL of a file: whether it is protected, and its allow entries as (SID, mask).
struct Dacl {
  // Tells a list that could not be fetched from one that is merely empty.
  bool read = false;
  bool is_protected = false;
  std::vector<std::pair<std::wstring, ACCESS_MASK>> allowed;
  // Entries of other types, such as deny entries, are counted but not decoded, so a check can
  // demand that there are none.
  int other_entries = 0;
};

// A file with no DACL at all and one with an empty DACL look alike here: `read` is true and
// `allowed` is empty.
Dacl read_dacl(const fs::path& file) {
  Dacl out;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                            &sd) != ERROR_SUCCESS)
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
      // The SID is stored inside the entry itself. SidStart is only its first part, so its address
      // is the address of the whole SID.
      out.allowed.emplace_back(sid_text(&allowed->SidStart), allowed->Mask);
    } else {
      ++out.other_entries;
    }
  }
  // `acl` and the entries are pointers into `sd`, so it is released only after the loop has copied
  // out what it needs.
  LocalFree(sd);
  return out;
}

// Wine's ntdll exports this function and the one of Windows does not. GetModuleHandleW takes no
// reference, so there is nothing to release.
bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// 64 digits spell 32 bytes. Uppercase digits are refused, as fingerprints are compared as text
// elsewhere in these checks.
bool is_fingerprint(const std::string& s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The steps build on each other: `first` is the reference for the later loads, and the access
// lists are read before key.der is deleted. Nothing here creates the folder, so the first call has
// to.
void identity_checks(const fs::path& root) {
  // The three characters are different cases: one within Latin-1, one beyond it, and one that
  // needs a surrogate pair in UTF-16.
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
  // The user's SID differs from machine to machine, so both lists are sorted to make the order of
  // entries irrelevant. An extra or repeated entry still makes them unequal.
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
  // The usual rights depend on the parent folder, so no exact list can be expected; it is enough
  // that the list is unprotected and differs from the one on key.der.
  check(cert.read && !cert.is_protected && cert_allowed != wanted, "cert.der keeps the folder's usual rights");

  // Only key.der missing: both files are replaced (the rename replaces cert.der).
  fs::remove(folder / L"key.der");
  auto fresh = load_or_create_identity(folder, "office-pc");
  check(fresh && fresh->fingerprint() != first->fingerprint(), "a missing key.der gives a new identity");
  // Loading once more shows that the certificate and key on disk are the pair just returned, not a
  // mix of old and new files.
  auto reloaded = load_or_create_identity(folder, "office-pc");
  check(fresh && reloaded && reloaded->fingerprint() == fresh->fingerprint(), "the replaced files load back");

  int leftovers = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == L".tmp") ++leftovers;
  check(leftovers == 0, "no temporary files remain");
}

// Changes PUBLIC and ProgramData for the whole process and does not restore them, so whatever runs
// later sees the changed values.
void path_checks() {
  const fs::path wide = L"C:\\d\u00e4\u20ac\U0001F600\\x.toml";
  // The UTF-8 bytes are written as escapes so that the result does not depend on the compiler's
  // character set: c3 a4 is U+00E4, e2 82 ac is U+20AC and f0 9f 98 80 is U+1F600.
  check(path_from_utf8("C:\\d\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\\x.toml") == wide,
        "UTF-8 text becomes the wide path");
  check(display_path(wide) == "C:\\d\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\\x.toml", "a wide path is shown as UTF-8");
  // The byte ff occurs nowhere in valid UTF-8. The letter before it must survive, and the single
  // bad byte becomes a single U+FFFD.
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

  // With download_dir unset, the forced data folder and the environment decide. An assignment with
  // nothing after the equals sign removes the variable, which brings out the built-in fallback
  // paths.
  files.download_dir.reset();
  _wputenv(L"PUBLIC=");
  _wputenv(L"ProgramData=");
  auto service_downloads = resolve_download_dir(files, fs::path(L"D"));
  check(service_downloads && service_downloads->native() == L"C:\\Users\\Public\\Downloads\\Corvane",
        "forced data folder without PUBLIC downloads to C:\\Users\\Public\\Downloads\\Corvane");
  check(service_data_dir().native() == L"C:\\ProgramData\\Corvane",
        "without ProgramData the machine folder is C:\\ProgramData\\Corvane");
  _wputenv(L"PUBLIC=P:\\\u00f6ffentlich");
  service_downloads = resolve_download_dir(files, fs::path(L"D"));
  check(service_downloads && service_downloads->native() == L"P:\\\u00f6ffentlich\\Downloads\\Corvane",
        "PUBLIC is taken as a wide string");
}

// Takes its argument by value, so the lists of a const Dacl can be passed and stay as they were
// read.
std::vector<std::pair<std::wstring, ACCESS_MASK>> sorted_entries(std::vector<std::pair<std::wstring, ACCESS_MASK>> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The allow entries of a security descriptor text, as (SID, mask); nullopt unless it
// parses, its list is protected and every entry is inherited by files and folders.
std::optional<std::vector<std::pair<std::wstring, ACCESS_MASK>>> protected_inherited_entries(const std::string& sddl) {
  // Widening one char at a time is right only for ASCII, which is what SDDL text consists of.
  const std::wstring text(sddl.begin(), sddl.end());
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd, nullptr))
    return std::nullopt;
  std::optional<std::vector<std::pair<std::wstring, ACCESS_MASK>>> out;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  // A null DACL grants everyone full access, so it must not pass for an empty list; it leaves
  // `out` as nullopt.
  if (GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED) &&
      GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) && present && acl != nullptr) {
    out.emplace();
    for (DWORD i = 0; i < acl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(acl, i, &ace)) return std::nullopt;
      auto* header = static_cast<ACE_HEADER*>(ace);
      // The flags must match exactly. An entry that is inherit-only, or flows on to files but not
      // folders, discards everything gathered so far.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
          header->AceFlags != (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) {
        out.reset();
        break;
      }
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      out->emplace_back(sid_text(&allowed->SidStart), allowed->Mask);
    }
  }
  LocalFree(sd);
  if (out) std::sort(out->begin(), out->end());
  return out;
}

// The service's folders: protected lists of SYSTEM, Administrators (and Users, read and
// execute, on the machine-wide folder), flowing on to what is created inside.
void folder_access_checks(const fs::path& root) {
  using namespace corvane::winsvc;
  using Entries = std::vector<std::pair<std::wstring, ACCESS_MASK>>;
  // Well-known SIDs are used because account names are translated on localized systems.
  const auto system = std::make_pair(std::wstring(L"S-1-5-18"), ACCESS_MASK{FILE_ALL_ACCESS});
  const auto admins = std::make_pair(std::wstring(L"S-1-5-32-544"), ACCESS_MASK{FILE_ALL_ACCESS});
  // Masks are compared bit for bit: 0x120089 for read combined with 0x1200A0 for execute gives
  // 0x1200A9.
  const auto users =
      std::make_pair(std::wstring(L"S-1-5-32-545"), ACCESS_MASK{FILE_GENERIC_READ | FILE_GENERIC_EXECUTE});
  Entries machine_wanted = {system, admins, users};
  Entries identity_wanted = {system, admins};
  std::sort(machine_wanted.begin(), machine_wanted.end());
  std::sort(identity_wanted.begin(), identity_wanted.end());

  // The result is an optional, and nullopt equals no list, so text that fails to parse fails the
  // check too.
  check(protected_inherited_entries(protected_folder_sddl(MACHINE_FOLDER_ACCESS)) == machine_wanted,
        "machine-wide folder list: protected; SYSTEM and Administrators full control, Users read and execute, "
        "inherited by files and folders");
  check(protected_inherited_entries(protected_folder_sddl(IDENTITY_FOLDER_ACCESS)) == identity_wanted,
        "identity folder list: protected; SYSTEM and Administrators full control, inherited by files and folders");

  const fs::path machine = root / L"Machine \u00e4";
  const fs::path identity = machine / L"identity";
  // The identity folder lies inside the machine-wide one, whose list has an inheritable entry for
  // Users. If that entry reached the inner folder, the read-back below would not match.
  fs::create_directories(identity);
  check(!apply_protected_access(machine, protected_folder_sddl(MACHINE_FOLDER_ACCESS)),
        "the machine-wide folder's list is applied");
  check(!apply_protected_access(identity, protected_folder_sddl(IDENTITY_FOLDER_ACCESS)),
        "the identity folder's list is applied");
  // `root` exists by now and only the last component is missing, hence ERROR_FILE_NOT_FOUND and
  // not ERROR_PATH_NOT_FOUND.
  check(apply_protected_access(root / L"missing", protected_folder_sddl(IDENTITY_FOLDER_ACCESS)).value() ==
            ERROR_FILE_NOT_FOUND,
        "a missing folder reports the system's error");
  if (running_under_wine()) {
    // Wine rebuilds a file's list from its Unix mode.
    std::printf("SKIP the folders' lists read back as applied (not kept by Wine)\n");
    return;
  }
  const Dacl m = read_dacl(machine);
  const Dacl i = read_dacl(identity);
  check(m.read && m.is_protected && m.other_entries == 0 && sorted_entries(m.allowed) == machine_wanted,
        "the machine-wide folder reads back as applied");
  check(i.read && i.is_protected && i.other_entries == 0 && sorted_entries(i.allowed) == identity_wanted,
        "the identity folder reads back as applied");
}

}  // namespace

// The files read whole: only regular files within a bound; a device is never read.
void file_read_checks(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root / L"files", ec);
  const fs::path small = root / L"files" / L"corvane.toml";
  // The text is 11 bytes long, so it fits the bound of 100 below and exceeds the bound of 5.
  check(!write_whole_file(small, "name = \"a\"\n"), "a small file is written");
  auto text = read_regular_file(small, 100);
  check(text && *text == "name = \"a\"\n", "a regular file within the bound is read");
  check(read_regular_file(small, 5).error() == std::error_code(FileReadErrc::TooLarge), "a longer file is too large");
  // NUL can be opened like a file, so the refusal has to come from its type; the check insists on
  // NotRegular, not just on some error.
  auto device = read_regular_file(L"NUL", 100);
  check(!device && device.error() == std::error_code(FileReadErrc::NotRegular), "the NUL device is not read");

  // Files beside a base, each new.
  fs::path first, second;
  // Both calls get the same base, so the second has to pick another name. The chosen path comes
  // back through the last argument.
  auto a = AppendFile::create_beside(root / L"files" / L"corvane.log", first);
  auto b = AppendFile::create_beside(root / L"files" / L"corvane.log", second);
  check(a && b && first != second && first.parent_path() == root / L"files", "new files are made beside the base");
}

// The service asks its worker to stop through the worker's stop event: a running
// role makes the event of its own process id, and setting it is a request to stop.
void stop_event_checks() {
  // This function never runs `runtime` and blocks while waiting, so the callback has to arrive on
  // another thread; `mu` guards `requests` between the two.
  asio::io_context runtime;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> requests;
  // Declared after the mutex, the condition variable and the list, so it is destroyed before the
  // objects its callback uses.
  StopSignals signals(runtime, [&](std::string what) {
    std::lock_guard lk(mu);
    requests.push_back(std::move(what));
    cv.notify_all();
  });
  const std::string name = stop_event_name(GetCurrentProcessId());
  // OpenEventW never creates an event, so a handle proves that the StopSignals constructor already
  // made it. EVENT_MODIFY_STATE is the right that SetEvent needs.
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, std::wstring(name.begin(), name.end()).c_str());
  check(event != nullptr, "a running role has a stop event under its process id");
  if (event == nullptr) return;
  SetEvent(event);
  CloseHandle(event);
  std::unique_lock lk(mu);
  // The predicate covers a request that came before the wait began, as well as spurious wake-ups.
  // After ten seconds without one the list is still empty and the next check fails.
  cv.wait_for(lk, std::chrono::seconds(10), [&] { return !requests.empty(); });
  check(requests == std::vector<std::string>{"service stop"}, "setting it is a request to stop, the service's");
  // Released before close(), so that a callback still waiting for the mutex can finish.
  lk.unlock();
  signals.close();
}

int main() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns the length without the terminator, which is the count the string needs.
  // The process id keeps concurrent runs apart.
  const fs::path root =
      fs::path(std::wstring(temp, n)) / (L"corvane-app-wintest-" + std::to_wstring(GetCurrentProcessId()));
  std::error_code ec;
  // Clears what an earlier process with the same id may have left. Errors go to `ec` and are
  // ignored.
  fs::remove_all(root, ec);

  identity_checks(root);
  folder_access_checks(root);
  path_checks();
  file_read_checks(root);
  stop_event_checks();

  fs::remove_all(root, ec);
  return wincheck::finish();
}
