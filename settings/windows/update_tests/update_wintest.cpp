// Checks of the update check and the installer download on a real (or emulated)
// Windows system, against an HTTPS server on 127.0.0.1 in this process: libcurl with
// OpenSSL, the private download folder's ACL, the file held open until it starts, and
// the start by full path. Prints one PASS or FAIL line per check and "ALL PASSED" at
// the end; the exit code is the number of failures (capped at 100).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/sha256.hpp"
#include "corvane/testing/check_program.hpp"
#include "corvane/testing/https_server.hpp"
#include "state/update_actions.hpp"
#include "updates/installer_download.hpp"
#include "updates/update_check.hpp"

using namespace corvane;
using namespace corvane::settings;
namespace fs = std::filesystem;
using wincheck::check;

namespace {

// The path comes from the running program, not from the working directory, so main finds the probe
// beside it wherever the checks are started from.
fs::path own_folder() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path();
}

// The allow entries of a folder's DACL as (SID, inherit flags), and whether it is protected.
struct FolderAcl {
  bool is_protected = false;
  // The BYTE is the entry's raw AceFlags, so it also shows whether an entry was inherited from the
  // parent folder.
  std::vector<std::pair<std::wstring, BYTE>> allowed;
};

// Any failure to read the security information gives an empty list. The caller asks for exactly
// two entries, so an ACL that cannot be read fails the check instead of passing it.
FolderAcl read_acl(const fs::path& folder) {
  FolderAcl out;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The returned acl points into the block that sd owns. Only sd is freed, and only after the loop
  // has finished with the entries.
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                            &sd) != ERROR_SUCCESS)
    return out;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetSecurityDescriptorControl(sd, &control, &revision)) out.is_protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    // Deny entries and other types are left out, so the list tells only who is granted access.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    LPWSTR text = nullptr;
    // An access-allowed entry stores its SID inline, beginning at SidStart, so the address of that
    // member is the SID. The text is allocated by the system and is released with LocalFree once
    // emplace_back has made its own string.
    if (ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text)) {
      out.allowed.emplace_back(text, header->AceFlags);
      LocalFree(text);
    }
  }
  LocalFree(sd);
  return out;
}

testing::HttpsRoute answer(int status, std::string body) {
  testing::HttpsRoute r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Polls every 10 ms for up to 30 s. After the deadline the condition is tried once more, so one
// that became true during the last sleep still counts. The predicate runs many times and may have
// side effects: the download checks below pass the poll itself.
template <typename F>
bool eventually(F pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

int main() {
  testing::HttpsServer server;
  HttpsPolicy feed = HttpsPolicy::for_feed();
  feed.test_authorities = server.authority_file();
  feed.stall_timeout = std::chrono::seconds(2);

  // ---- the update check ----
  server.route("/u/releases.json",
               answer(200, R"({"releases":[{"version":"1.0.2603","url":"https://x/a.exe","sha256":"00"},)"
                           R"({"version":"1.2","url":"https://x/b.exe","sha256":"00"}]})"));
  // The feed lists 1.0.2603 first, so the expected order shows that the result is sorted. 1.2 is
  // newer because its second part, 2, beats 0; the large third part is not reached.
  auto found = check_for_updates(server.url("/u/"), feed);
  check(found && found->size() == 2 && (*found)[0].version == "1.2" && (*found)[1].version == "1.0.2603",
        "update check: newer releases of releases.json, newest first" + (found ? "" : " (" + found.error() + ")"));
  server.route("/l/latest.json", answer(200, R"({"version":"2.0","url":"https://x/c.exe","sha256":"00"})"));
  // This address has no slash at its end, unlike the others, and there is no route for
  // /l/releases.json. The check has to join the path properly as well as fall back.
  auto latest = check_for_updates(server.url("/l"), feed);
  check(latest && latest->size() == 1 && (*latest)[0].version == "2.0", "update check: 404, then latest.json");
  HttpsPolicy system_trust = feed;
  // Everything else stays as in the first check, which succeeded on the same address, so trust is
  // the only thing that can make this one fail.
  system_trust.test_authorities.reset();
  auto untrusted = check_for_updates(server.url("/u/"), system_trust);
  check(!untrusted && untrusted.error().starts_with("could not reach the update server: "),
        "update check: the Windows store does not trust the test authority (" +
            (untrusted ? std::string("reached") : untrusted.error()) + ")");
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/x.json";
  testing::HttpsRoute to_plain = answer(302, "");
  to_plain.location = plain;
  server.route("/r/releases.json", to_plain);
  // Both feed names redirect, so falling back from one to the other cannot hide the refusal.
  server.route("/r/latest.json", to_plain);
  auto redirected = check_for_updates(server.url("/r/"), feed);
  check(!redirected && redirected.error() == "could not reach the update server: the server redirected to " + plain +
                                                 ", which is not an https address",
        "update check: a redirect to http is refused");

  // ---- the installer download, its folder, its lock and its start ----
  auto probe = read_whole_file(own_folder() / "corvane_settings_update_probe.exe");
  check(probe.has_value(), "the stand-in installer is beside this program");
  // The checks below serve these bytes as the download and compute the expected checksum from
  // them, so there is nothing to go on with.
  if (!probe) return 1;
  HttpsPolicy installer = HttpsPolicy::for_installer();
  installer.test_authorities = server.authority_file();
  const fs::path temp = fs::temp_directory_path();

  SettingsApp app;
  // Sixty-four hex digits have the form of a SHA-256, so the refusal comes from comparing digests
  // and not from a malformed one.
  const Release wrong{"1.2", server.url("/dl/Corvane%20Setup%201.2.exe"), std::string(64, 'a'), "", ""};
  server.route("/dl/Corvane%20Setup%201.2.exe", answer(200, *probe));
  start_installer_download(app, wrong, installer, temp);
  eventually([&] { return !poll_installer_download(app).running; });
  check(app.status_message && app.status_message->text ==
                                  "The downloaded installer does not match its published SHA-256, so it was not run.",
        "download: a wrong checksum writes nothing and says so");

  float progress = 0;
  // Called directly and not through the app, so that this function owns the result and can examine
  // the file while it is held.
  auto saved = download_installer(Release{"1.2", wrong.url, sha256_hex(*probe), "", ""}, installer, temp,
                                  [&](float f) { progress = f; });
  check(saved.has_value(), "download: a verified installer is saved" + (saved ? "" : " (" + saved.error() + ")"));
  if (!saved) return 1;
  check(progress == 1.0f, "download: progress reaches 1 with a declared length");
  const fs::path file = saved->path();
  // The name is not percent-decoded: each % is dropped and its digits stay, so "%20" becomes "20".
  check(file.filename() == "Corvane20Setup201.2.exe", "download: the file name rule (" + file.string() + ")");
  // The temporary path may end in a separator while parent_path() gives none; appending an empty
  // name puts one on both sides before they are compared.
  check((file.parent_path().parent_path() / "") == (temp / ""),
        "download: a folder inside the temporary folder (" + temp.string() + ")");
  check(file.parent_path().filename().wstring().starts_with(L"corvane-update-"), "download: a fresh folder of its own");
  const FolderAcl acl = read_acl(file.parent_path());
  // Exactly the user and LocalSystem, passed on to what is created inside, and nothing
  // taken from the parent folder (Wine does not report the protected flag of a folder,
  // so its effect is what is checked).
  bool inherited_owner_only = acl.allowed.size() == 2;
  for (const auto& [sid, flags] : acl.allowed) {
    // The comparison is exact: the two inherit flags are 1 and 2, so 3 is required. An entry taken
    // from the parent would also carry 16, giving 19, and fail.
    if (flags != (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) inherited_owner_only = false;
    // S-1-5-18 is LocalSystem. The user's SID differs from system to system, so only the prefix of
    // machine and domain accounts is matched.
    if (sid != L"S-1-5-18" && !sid.starts_with(L"S-1-5-21-")) inherited_owner_only = false;
  }
  // The protected flag is printed for the reader but does not decide the check.
  std::string acl_text = acl.is_protected ? "protected" : "not protected";
  for (const auto& [sid, flags] : acl.allowed) acl_text += fmt::format(", {} flags {}", fs::path(sid).string(), flags);
  check(inherited_owner_only,
        "download: the folder's ACL is the owner and LocalSystem only, passed on, none inherited (" + acl_text + ")");
  // The request shares reading, writing and deleting, so it raises no objection of its own to the
  // handle already open. A sharing violation then comes from what that handle permits.
  HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // Read at once, because a later API call such as CloseHandle may overwrite the error.
  const DWORD write_error = GetLastError();
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  check(writer == INVALID_HANDLE_VALUE && write_error == ERROR_SHARING_VIOLATION,
        "download: the saved installer cannot be opened for writing while it is held");
  check(!DeleteFileW(file.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION,
        "download: the saved installer cannot be deleted while it is held");

  auto started = start_installer(*saved);
  check(started.has_value(),
        "start: the installer starts by full path" + (started ? "" : " (" + started.error() + ")"));
  // The probe writes to its working folder, so finding the marker beside the installer shows that
  // it was started with that folder as its own.
  const fs::path marker = file.parent_path() / "started.txt";
  // The file exists from the moment it is opened but may be empty until the probe closes it, so
  // its size is checked too.
  check(eventually([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }),
        "start: the installer ran in its own folder");

  // Through the slot and the frame handling, as the window does it.
  start_installer_download(app, Release{"1.2", wrong.url, sha256_hex(*probe), "", ""}, installer, temp);
  DownloadFrame frame;
  // The assignment keeps the frame of the poll that ended the wait, which is the one examined for
  // close_window.
  eventually([&] { return !(frame = poll_installer_download(app)).running; });
  check(frame.close_window && app.status_message && app.status_message->ok &&
            app.status_message->text == "The installer is running. Corvane Settings will close.",
        "start: the window closes after the installer started");

  // Replacing the value with an error destroys the held object. While the file was held, the
  // folder could not be removed.
  saved = std::unexpected(std::string());  // lets go of the file
  // Removal errors land here and are ignored, so leftover files do not change the result.
  std::error_code ec;
  fs::remove_all(file.parent_path(), ec);
  if (app.kept_installer) fs::remove_all(app.kept_installer->parent_path(), ec);

  return wincheck::finish();
}
