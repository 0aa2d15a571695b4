#include "updates/installer_file.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corvane/core/file_io.hpp"
#include "corvane/core/private_directory.hpp"
#include "corvane/host/os_error.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace corvane::settings {
namespace fs = std::filesystem;
namespace {

std::unexpected<std::string> system_failure(const std::error_code& ec) { return std::unexpected(os_error_text(ec)); }

constexpr std::string_view CHANGED = "the saved installer no longer matches what was downloaded";

}  // namespace

// ---- SavedInstaller ------------------------------------------------------------------

SavedInstaller::SavedInstaller(SavedInstaller&& other) noexcept
    : path_(std::move(other.path_)),
#ifdef _WIN32
      handle_(std::exchange(other.handle_, nullptr)) {
}
#else
      fd_(std::exchange(other.fd_, -1)) {
}
#endif

SavedInstaller& SavedInstaller::operator=(SavedInstaller&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
#ifdef _WIN32
    handle_ = std::exchange(other.handle_, nullptr);
#else
    fd_ = std::exchange(other.fd_, -1);
#endif
  }
  return *this;
}

SavedInstaller::~SavedInstaller() { close(); }

void SavedInstaller::close() {
#ifdef _WIN32
  if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
#else
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
#endif
}

void SavedInstaller::discard() {
  close();
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
  fs::remove(path_.parent_path(), ignored);
  path_.clear();
}

// ---- InstallerWriter -----------------------------------------------------------------

InstallerWriter::InstallerWriter(InstallerWriter&& other) noexcept
    : dir_(std::move(other.dir_)),
      path_(std::move(other.path_)),
#ifdef _WIN32
      handle_(std::exchange(other.handle_, nullptr)) {
}
#else
      fd_(std::exchange(other.fd_, -1)) {
}
#endif

InstallerWriter::~InstallerWriter() { remove(); }

void InstallerWriter::remove() {
#ifdef _WIN32
  if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
#else
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
#endif
  if (dir_.empty()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
  fs::remove(dir_, ignored);
  dir_.clear();
}

std::expected<InstallerWriter, std::string> InstallerWriter::create(const fs::path& parent,
                                                                    std::string_view file_name) {
  auto dir = create_private_directory(parent, "corvane-update-");
  if (!dir) return system_failure(dir.error());
  InstallerWriter out;
  out.dir_ = *dir;
#ifdef _WIN32
  out.path_ = *dir / fs::path(std::u8string(file_name.begin(), file_name.end()));
  HANDLE w = CreateFileW(out.path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (w == INVALID_HANDLE_VALUE) return system_failure(last_os_error());  // `out` removes the folder
  out.handle_ = w;
#else
  out.path_ = *dir / std::string(file_name);
  const int w = ::open(out.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (w < 0) return system_failure(last_os_error());
  out.fd_ = w;
#endif
  return out;
}

std::expected<void, std::string> InstallerWriter::write(std::string_view piece) {
#ifdef _WIN32
  while (!piece.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(handle_, piece.data(), chunk, &put, nullptr)) return system_failure(last_os_error());
    piece.remove_prefix(put);
  }
#else
  while (!piece.empty()) {
    const ssize_t n = ::write(fd_, piece.data(), piece.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(last_os_error());
    }
    piece.remove_prefix(static_cast<std::size_t>(n));
  }
#endif
  return {};
}

std::expected<SavedInstaller, std::string> InstallerWriter::finish(const Sha256Digest& digest) {
  SavedInstaller out;
  Sha256 hash;
  std::vector<char> buf(1 << 16);
#ifdef _WIN32
  const bool flushed = FlushFileBuffers(handle_);
  const auto flush_error = flushed ? std::error_code() : last_os_error();
  if (!CloseHandle(std::exchange(handle_, nullptr)) || !flushed)
    return system_failure(flushed ? last_os_error() : flush_error);
  // Read access only, shared with readers only: nobody may write, rename or delete
  // the file while this handle is open. Starting it as a program still works.
  HANDLE r =
      CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (r == INVALID_HANDLE_VALUE) return system_failure(last_os_error());
  out.handle_ = r;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(r, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) return system_failure(last_os_error());
    if (got == 0) break;
    hash.update(std::string_view(buf.data(), got));
  }
#else
  if (::fsync(fd_) != 0) return system_failure(last_os_error());
  if (::close(std::exchange(fd_, -1)) != 0) return system_failure(last_os_error());
  out.fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (out.fd_ < 0) return system_failure(last_os_error());
  for (;;) {
    const ssize_t n = ::read(out.fd_, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(last_os_error());
    }
    if (n == 0) break;
    hash.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
#endif
  // On every failure above `out` closes its handle and this writer removes the file.
  if (hash.digest() != digest) return std::unexpected(std::string(CHANGED));
  out.path_ = path_;
  dir_.clear();  // kept: it belongs to `out` now
  return out;
}

std::expected<SavedInstaller, std::string> save_installer(const fs::path& parent, std::string_view file_name,
                                                          std::string_view bytes, const Sha256Digest& digest) {
  auto writer = InstallerWriter::create(parent, file_name);
  if (!writer) return std::unexpected(writer.error());
  if (auto written = writer->write(bytes); !written) return std::unexpected(written.error());
  return writer->finish(digest);
}

#ifdef _WIN32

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

std::expected<void, std::string> start_installer(const SavedInstaller& installer) {
  return std::unexpected(
      fmt::format("Windows installers cannot be started on this system; the verified installer is in {}",
                  installer.path().parent_path().string()));
}

#endif

}  // namespace corvane::settings
