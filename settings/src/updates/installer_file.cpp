#include "updates/installer_file.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/private_directory.hpp"
#include "shell/os_error.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::settings {
namespace {

std::unexpected<std::string> system_failure(const std::error_code& ec) { return std::unexpected(os_error_text(ec)); }

constexpr std::string_view CHANGED = "the saved installer no longer matches what was downloaded";

}  // namespace

#ifdef _WIN32

SavedInstaller::SavedInstaller(SavedInstaller&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

SavedInstaller& SavedInstaller::operator=(SavedInstaller&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SavedInstaller::~SavedInstaller() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

std::expected<SavedInstaller, std::string> save_installer(const std::filesystem::path& parent,
                                                          std::string_view file_name, std::string_view bytes,
                                                          const Sha256Digest& digest) {
  auto dir = create_private_directory(parent, "corvane-update-");
  if (!dir) return system_failure(dir.error());
  SavedInstaller out;
  out.path_ = *dir / std::filesystem::path(std::u8string(file_name.begin(), file_name.end()));
  auto fail = [&](std::error_code ec) -> std::unexpected<std::string> {
    if (out.handle_ != nullptr) CloseHandle(std::exchange(out.handle_, nullptr));
    DeleteFileW(out.path_.c_str());
    RemoveDirectoryW(dir->c_str());
    return system_failure(ec);
  };

  HANDLE w = CreateFileW(out.path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (w == INVALID_HANDLE_VALUE) return fail(last_os_error());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(w, rest.data(), chunk, &put, nullptr)) {
      const auto ec = last_os_error();
      CloseHandle(w);
      return fail(ec);
    }
    rest.remove_prefix(put);
  }
  const bool flushed = FlushFileBuffers(w);
  const auto flush_error = flushed ? std::error_code() : last_os_error();
  if (!CloseHandle(w) || !flushed) return fail(flushed ? last_os_error() : flush_error);

  // Read access only, shared with readers only: nobody may write, rename or delete
  // the file while this handle is open. Starting it as a program still works.
  HANDLE r = CreateFileW(out.path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (r == INVALID_HANDLE_VALUE) return fail(last_os_error());
  out.handle_ = r;
  Sha256 hash;
  std::vector<char> buf(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(r, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) return fail(last_os_error());
    if (got == 0) break;
    hash.update(std::string_view(buf.data(), got));
  }
  if (hash.digest() != digest) {
    (void)fail({});
    return std::unexpected(std::string(CHANGED));
  }
  return out;
}

std::expected<void, std::string> start_installer(const SavedInstaller& installer) {
  const std::wstring program = installer.path().wstring();
  std::wstring command_line = L"\"" + program + L"\"";
  const std::wstring folder = installer.path().parent_path().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    return system_failure(last_os_error());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

#else

SavedInstaller::SavedInstaller(SavedInstaller&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

SavedInstaller& SavedInstaller::operator=(SavedInstaller&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SavedInstaller::~SavedInstaller() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<SavedInstaller, std::string> save_installer(const std::filesystem::path& parent,
                                                          std::string_view file_name, std::string_view bytes,
                                                          const Sha256Digest& digest) {
  auto dir = create_private_directory(parent, "corvane-update-");
  if (!dir) return system_failure(dir.error());
  SavedInstaller out;
  out.path_ = *dir / std::string(file_name);
  auto fail = [&](std::error_code ec) -> std::unexpected<std::string> {
    if (out.fd_ >= 0) ::close(std::exchange(out.fd_, -1));
    ::unlink(out.path_.c_str());
    ::rmdir(dir->c_str());
    return system_failure(ec);
  };

  const int w = ::open(out.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (w < 0) return fail(last_os_error());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t n = ::write(w, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto ec = last_os_error();
      ::close(w);
      return fail(ec);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(w) != 0) {
    const auto ec = last_os_error();
    ::close(w);
    return fail(ec);
  }
  if (::close(w) != 0) return fail(last_os_error());

  out.fd_ = ::open(out.path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (out.fd_ < 0) return fail(last_os_error());
  Sha256 hash;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(out.fd_, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) break;
    hash.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  if (hash.digest() != digest) {
    (void)fail({});
    return std::unexpected(std::string(CHANGED));
  }
  return out;
}

std::expected<void, std::string> start_installer(const SavedInstaller& installer) {
  return std::unexpected(fmt::format("Windows installers cannot be started on this system; the verified installer is in {}",
                                     installer.path().parent_path().string()));
}

#endif

}  // namespace corvane::settings
