// Small file operations that report the operating system's error codes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane {

// The calling thread's last system error (errno, or GetLastError on Windows), taken
// right after a call failed; never "no error", since it stands for a failure.
std::error_code last_os_error();

// The whole content of a file.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Creates or replaces `path` with exactly `data`.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view data);

// A file opened for appending, creating it when missing; others may read, write and
// delete it while it is open.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  AppendFile(AppendFile&& o) noexcept;
  AppendFile& operator=(AppendFile&& o) noexcept;
  ~AppendFile() { close(); }

  static std::expected<AppendFile, std::error_code> open(const std::filesystem::path& path);
  // Creates a new file for appending; fails when anything (a file, a folder, a link)
  // already has that name, so nothing planted there is followed or reused.
  static std::expected<AppendFile, std::error_code> create_new(const std::filesystem::path& path);

  // One write call: the number of bytes taken (may be fewer than offered).
  std::expected<std::size_t, std::error_code> write(std::string_view data);
  // The file's current length, when it can be read.
  std::optional<std::uint64_t> length() const;
  bool is_open() const;
  void close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace corvane
