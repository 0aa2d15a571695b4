// The files of a transfer: the file being sent, the hidden partial file being
// received, and the move of a complete partial file to its final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "corvane/core/file_io.hpp"
#include "services/control/caller.hpp"

namespace corvane {

// A regular file opened for reading with the rights of the user who asked for it.
class SourceFile {
 public:
  // Fails on anything that is not a regular file (a folder, a FIFO, a device).
  static std::expected<SourceFile, std::error_code> open(const std::filesystem::path& path, const Caller& caller);

  std::expected<std::uint64_t, std::error_code> size() const;
  // One read: the bytes read (0 at the end; possibly fewer than asked for).
  std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into);

 private:
  OwnedFile file_;
};

// ".{name}.{id in lowercase hex}.part": a.txt with id 255 gives ".a.txt.ff.part"; a
// name too long for that is shortened so the whole stays within MAX_FILE_NAME_BYTES.
std::string partial_file_name(std::string_view final_name, std::uint64_t id);

// Which file a file is: its volume, its number there, and (where the number alone
// may pass to a new file at once) its creation. Linux: device, inode and birth time
// in nanoseconds (0 where the file system keeps none); Windows: volume serial number
// and file index, whose sequence part changes when an index is used again.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t created = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A partial file, created by us: it never existed before, and it is not a link.
// Windows also marks it hidden until it gets its final name. While it is open, no
// remove_unfinished_partial_files of any process takes it (a lock on Linux, the
// sharing mode on Windows).
class PartialFile {
 public:
  // Creates `path` exclusively (an existing entry of that name is an error).
  static std::expected<PartialFile, std::error_code> create(const std::filesystem::path& path);

  std::error_code write_all(std::span<const std::uint8_t> data);
  // Which file was created.
  const FileIdentity& identity() const { return identity_; }
  // Flushes the data to the file and closes it; the first failure is returned.
  std::error_code close() { return file_.close(); }
  bool is_open() const { return file_.is_open(); }

 private:
  OwnedFile file_;
  FileIdentity identity_;
};

// Moves `from` into `folder` under `name`, or under the first free "stem (n).ext"
// when that is taken, never replacing an existing entry, also when another program
// creates one meanwhile. Returns the final path.
std::expected<std::filesystem::path, std::error_code> move_to_free_name(const std::filesystem::path& from,
                                                                        const std::filesystem::path& folder,
                                                                        std::string_view name);

}  // namespace corvane
