// The downloaded installer on disk: written into a fresh private folder, checked
// again through a handle that keeps it from being changed, and started by full path.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corvane/core/sha256.hpp"

namespace corvane::settings {

// An installer saved by save_installer, held open for reading until this value goes:
// on Windows nobody may write, rename or delete it meanwhile; on Linux its folder is
// the owner's alone.
class SavedInstaller {
 public:
  SavedInstaller() = default;
  SavedInstaller(SavedInstaller&& other) noexcept;
  SavedInstaller& operator=(SavedInstaller&& other) noexcept;
  SavedInstaller(const SavedInstaller&) = delete;
  SavedInstaller& operator=(const SavedInstaller&) = delete;
  ~SavedInstaller();

  const std::filesystem::path& path() const { return path_; }

 private:
  friend std::expected<SavedInstaller, std::string> save_installer(const std::filesystem::path&, std::string_view,
                                                                   std::string_view, const Sha256Digest&);
  std::filesystem::path path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Creates a new private folder inside `parent`, writes `bytes` there as `file_name`
// (created exclusively), reopens it for reading only and checks that it holds
// exactly `digest`. On failure nothing is left behind; the error is the system's
// text ("... (os error N)").
std::expected<SavedInstaller, std::string> save_installer(const std::filesystem::path& parent,
                                                          std::string_view file_name, std::string_view bytes,
                                                          const Sha256Digest& digest);

// Starts the installer as a new process: its full path is the program, with no
// arguments; not waited for. Where Windows programs cannot run (Linux) it fails and
// says so. The error is the system's text.
std::expected<void, std::string> start_installer(const SavedInstaller& installer);

}  // namespace corvane::settings
