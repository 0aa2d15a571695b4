// The downloaded installer on disk: written piece by piece into a fresh private folder
// while it arrives, checked again through a handle that keeps it from being changed,
// and started by full path. The system's file calls are in posix_installer_file.cpp and
// win32_installer_file.cpp.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corvane/core/file_io.hpp"
#include "corvane/core/sha256.hpp"

namespace corvane::settings {

class InstallerWriter;

// An installer saved and checked, held open for reading until this value goes: on
// Windows nobody may write, rename or delete it meanwhile; on Linux its folder is the
// owner's alone.
class SavedInstaller {
 public:
  SavedInstaller() = default;

  const std::filesystem::path& path() const { return path_; }
  // Closes it and removes the file and its folder (a download cancelled at the end).
  void discard();

 private:
  friend class InstallerWriter;
  std::filesystem::path path_;
  OwnedFile file_;
};

// An installer being written. Until `finish` succeeds, dropping it removes the file and
// its folder, so a failed or cancelled download leaves nothing behind.
class InstallerWriter {
 public:
  // A new private folder "corvane-update-{random}" inside `parent` (0700, or an
  // owner-only ACL) with the new, empty file `file_name` in it (created exclusively).
  // The error is the system's text ("... (os error N)").
  static std::expected<InstallerWriter, std::string> create(const std::filesystem::path& parent,
                                                            std::string_view file_name);

  InstallerWriter(InstallerWriter&& other) noexcept = default;
  InstallerWriter& operator=(InstallerWriter&&) = delete;
  InstallerWriter(const InstallerWriter&) = delete;
  InstallerWriter& operator=(const InstallerWriter&) = delete;
  ~InstallerWriter();

  const std::filesystem::path& path() const { return path_; }

  // Appends `piece`; the system's text on failure.
  std::expected<void, std::string> write(std::string_view piece);

  // Flushes and closes the file, reopens it for reading only and checks that it holds
  // exactly `digest`; on failure nothing is left behind.
  std::expected<SavedInstaller, std::string> finish(const Sha256Digest& digest);

 private:
  InstallerWriter() = default;
  void remove();
  std::filesystem::path dir_;
  std::filesystem::path path_;
  OwnedFile file_;
};

// The whole installer at once: create, write, finish.
std::expected<SavedInstaller, std::string> save_installer(const std::filesystem::path& parent,
                                                          std::string_view file_name, std::string_view bytes,
                                                          const Sha256Digest& digest);

// Whether this system runs the installers (Windows). Elsewhere start_installer fails
// and the verified installer is kept for the user.
bool can_start_installers();

// Starts the installer as a new process: its full path is the program, with no
// arguments; not waited for. Where Windows programs cannot run (Linux) it fails and
// says so. The error is the system's text.
std::expected<void, std::string> start_installer(const SavedInstaller& installer);

// The installer download: the verified installer, held open until it is started, or
// why the download failed.
using DownloadResult = std::expected<SavedInstaller, std::string>;

}  // namespace corvane::settings
