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

// Whether `ec` is the system's error for a name that is taken: creating a new file
// fails with it when anything (a file, a folder, a link) already has the name.
bool is_exists_error(const std::error_code& ec);

// The whole content of a file.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Why read_regular_file refused a path that the system could open.
enum class FileReadErrc {
  NotRegular = 1,  // a FIFO, device or socket: never read
  TooLarge = 2,    // more bytes than the caller's bound
};
const std::error_category& file_read_category();
std::error_code make_error_code(FileReadErrc e);

// The whole content of a regular file of at most `max_bytes` bytes. Nothing else is
// read and nothing blocks: a folder fails with the system's "is a directory" error,
// anything else that is not a regular file with NotRegular, a longer file (also one
// that grows while it is read) with TooLarge.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Creates or replaces `path` with exactly `data`.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view data);

enum class FolderAccess { Shared, OwnerOnly };

// Creates `path` and its missing parents. A folder made here is never writable by
// group or others, whatever the umask: parents get mode 0755 and `path` itself 0755
// (Shared) or 0700 (OwnerOnly), each further narrowed by the umask. Folders that
// exist are left as they are. On Windows new folders inherit their parent's rights.
std::error_code create_folders(const std::filesystem::path& path, FolderAccess access);

// A name for a new file beside `base`: "{base}.{8 random hex digits}.tmp".
std::filesystem::path random_sibling_path(const std::filesystem::path& base);

// An open file of the system (a descriptor, or a HANDLE on Windows), closed with
// its owner.
class OwnedFile {
 public:
#ifdef _WIN32
  using Native = void*;
  static constexpr Native NONE = nullptr;
#else
  using Native = int;
  static constexpr Native NONE = -1;
#endif
  OwnedFile() = default;
  explicit OwnedFile(Native n) : native_(n) {}
  OwnedFile(OwnedFile&& o) noexcept : native_(o.release()) {}
  OwnedFile& operator=(OwnedFile&& o) noexcept {
    if (this != &o) {
      (void)close();
      native_ = o.release();
    }
    return *this;
  }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() { (void)close(); }

  Native get() const { return native_; }
  bool is_open() const { return native_ != NONE; }
  Native release() {
    Native n = native_;
    native_ = NONE;
    return n;
  }
  // Closes it; the system's error, if closing failed.
  std::error_code close();

 private:
  Native native_ = NONE;
};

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
  // A new file at random_sibling_path(base), made with create_new; a name that is
  // taken is skipped for another. `created` is the name used.
  static std::expected<AppendFile, std::error_code> create_beside(const std::filesystem::path& base,
                                                                  std::filesystem::path& created);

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

template <>
struct std::is_error_code_enum<corvane::FileReadErrc> : std::true_type {};
