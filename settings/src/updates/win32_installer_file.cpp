// The installer's file on Windows: handles that share nothing while it is written and
// only reading while it is checked and started.
#include <windows.h>

#include <algorithm>

#include "corvane/core/file_io.hpp"
#include "corvane/host/os_error.hpp"
#include "updates/installer_file_system.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

std::expected<OwnedFile, std::error_code> create_installer_file(const fs::path& path) {
  // CREATE_NEW fails when the name is already taken, so a file that was there before is neither
  // opened nor overwritten.
  HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (w == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return OwnedFile(w);
}

std::error_code write_installer_bytes(OwnedFile::Native file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so large input goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes writes of 1, 1 and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data(), chunk, &put, nullptr)) return last_os_error();
    // Advances by the count really written, so a short write resumes at the first unwritten byte.
    bytes.remove_prefix(put);
  }
  return {};
}

std::error_code flush_and_close_installer(OwnedFile& file) {
  // The flush error is read before close() can replace the thread's last error. The file is closed
  // even when the flush failed, and the flush error is the one reported then.
  const std::error_code flushed = FlushFileBuffers(file.get()) ? std::error_code{} : last_os_error();
  const std::error_code closed = file.close();
  return flushed ? flushed : closed;
}

std::expected<OwnedFile, std::error_code> open_installer_for_check(const fs::path& path) {
  // Read access only, shared with readers only.
  HANDLE r =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (r == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return OwnedFile(r);
}

std::expected<std::size_t, std::error_code> read_installer_bytes(OwnedFile::Native file, std::span<char> buffer) {
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with a count of 0, so 0 means the end and not a
  // failure.
  if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
    return std::unexpected(last_os_error());
  return got;
}

bool can_start_installers() { return true; }

std::expected<void, std::string> start_installer(const SavedInstaller& installer) {
  const std::wstring program = installer.path().wstring();
  // Quoted so that a path with spaces stays one argument, and kept in a writable string because
  // CreateProcessW may modify this buffer.
  std::wstring command_line = L"\"" + program + L"\"";
  const std::wstring folder = installer.path().parent_path().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    return std::unexpected(os_error_text(last_os_error()));
  }
  // Closing both handles does not stop the new process. Success means only that it was started;
  // nothing waits for its result.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace corvane::settings
