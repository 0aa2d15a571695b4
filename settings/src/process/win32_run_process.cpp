// Starting programs on Windows: CreateProcessW with a quoted command line, no console
// window, and only the standard handles inherited.
#include <windows.h>

#include <thread>

#include "corvane/core/file_io.hpp"
#include "corvane/core/path_text.hpp"
#include "corvane/host/os_error.hpp"
#include "process/run_process.hpp"
#include "process/run_process_system.hpp"
#include "process/windows_command_line.hpp"

namespace corvane::settings {
namespace fs = std::filesystem;

char path_list_separator() { return ';'; }

// The size check keeps a lone double quote from counting as both the opening and the closing one.
std::string_view path_entry_folder(std::string_view entry) {
  // Windows allows a folder in double quotes.
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
  return entry;
}

bool is_executable_file(const fs::path& file) {
  // With an error code the test does not throw: a missing or unreachable file just gives false.
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

namespace {

std::string start_error(int code) { return os_error_text(std::error_code(code, std::system_category())); }

// The path conversion does the UTF-8 decoding; on Windows a path's native form is a wide string.
std::wstring wide(std::string_view text) { return path_from_utf8(text).native(); }

std::vector<std::wstring> wide_args(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::wstring> out{program.native()};
  for (const std::string& a : args) out.push_back(wide(a));
  return out;
}

// Reads until ReadFile fails, which is also how a pipe reports that its last writing end is
// closed.
void read_all(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

// Starts the child; `inherit` lists the handles it may inherit (its standard handles).
std::expected<PROCESS_INFORMATION, std::string> create(const fs::path& program, const std::vector<std::string>& args,
                                                       STARTUPINFOEXW& info, std::vector<HANDLE> inherit) {
  std::wstring command_line = windows_command_line(wide_args(program, args));
  SIZE_T size = 0;
  // Declared out here because the attribute list lives in this buffer and must last until
  // CreateProcessW has used it.
  std::vector<unsigned char> attributes;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
  if (!inherit.empty()) {
    // This first call only reports the size needed; its failure is expected and ignored.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                   inherit.size() * sizeof(HANDLE), nullptr, nullptr))
      return std::unexpected(start_error(static_cast<int>(GetLastError())));
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  // The size must agree with the flags: the extended size goes with EXTENDED_STARTUPINFO_PRESENT,
  // the plain one with no handle list.
  info.StartupInfo.cb = inherit.empty() ? sizeof(STARTUPINFOW) : sizeof(STARTUPINFOEXW);
  PROCESS_INFORMATION process{};
  // The command line is passed as a writable buffer because CreateProcessW may change it. Giving
  // the program separately keeps Windows from searching for it.
  const BOOL ok = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit.empty() ? FALSE : TRUE,
                                 flags, nullptr, nullptr, &info.StartupInfo, &process);
  // Read before the attribute list is deleted, since a later call may replace the last error.
  const DWORD error = GetLastError();
  if (info.lpAttributeList != nullptr) DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!ok) return std::unexpected(start_error(static_cast<int>(error)));
  return process;
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const fs::path& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inheritable, 0))
    return std::unexpected(start_error(static_cast<int>(GetLastError())));
  OwnedFile out_r(out_read), out_w(out_write);
  if (!CreatePipe(&err_read, &err_write, &inheritable, 0))
    return std::unexpected(start_error(static_cast<int>(GetLastError())));
  OwnedFile err_r(err_read), err_w(err_write);
  // CreatePipe made both ends inheritable, but the reading ends belong to this process alone.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  // Reading NUL gives end of file at once, so a child that asks for input does not wait.
  HANDLE null_read = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null_read == INVALID_HANDLE_VALUE) return std::unexpected(start_error(static_cast<int>(GetLastError())));
  OwnedFile null_in(null_read);

  STARTUPINFOEXW info{};
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = null_read;
  info.StartupInfo.hStdOutput = out_write;
  info.StartupInfo.hStdError = err_write;
  auto process = create(program, args, info, {null_read, out_write, err_write});
  if (!process) return std::unexpected(process.error());
  OwnedFile child(process->hProcess), thread(process->hThread);
  // Only the child holds the writing ends now, so the reads end when it does.
  (void)out_w.close();
  (void)err_w.close();
  (void)null_in.close();

  ProcessOutput result;
  // Both pipes are drained at the same time: a child blocked on a full error pipe would never
  // finish its output, and reading them in turn would hang. Each thread fills its own string.
  std::thread err_reader([&] { read_all(err_read, result.err); });
  read_all(out_read, result.out);
  err_reader.join();
  // A child can close its outputs before it ends, and its exit code is final only afterwards.
  WaitForSingleObject(child.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.get(), &code);
  result.exit_code = static_cast<int>(code);
  return result;
}

std::expected<void, std::string> start_process(const fs::path& program, const std::vector<std::string>& args) {
  STARTUPINFOEXW info{};
  // An empty handle list turns inheritance off altogether.
  auto process = create(program, args, info, {});
  if (!process) return std::unexpected(process.error());
  // Closing the handles does not end the child.
  CloseHandle(process->hThread);
  CloseHandle(process->hProcess);
  return {};
}

}  // namespace corvane::settings
