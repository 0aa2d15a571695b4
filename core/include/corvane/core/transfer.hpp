// Checks on an incoming file: a safe local name, in-order chunks with a running
// SHA-256, the size and digest at the end, and a destination name that overwrites
// nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "corvane/core/sha256.hpp"

namespace corvane {

struct TransferError {
  enum class Kind : std::uint8_t { UnsafeName, OutOfOrder, Overflow, SizeMismatch, Checksum };

  Kind kind = Kind::UnsafeName;
  std::uint64_t expected = 0;  // OutOfOrder: offset; SizeMismatch: byte count
  std::uint64_t got = 0;

  static TransferError unsafe_name() { return {Kind::UnsafeName, 0, 0}; }
  static TransferError out_of_order(std::uint64_t expected, std::uint64_t got) {
    return {Kind::OutOfOrder, expected, got};
  }
  static TransferError overflow() { return {Kind::Overflow, 0, 0}; }
  static TransferError size_mismatch(std::uint64_t expected, std::uint64_t got) {
    return {Kind::SizeMismatch, expected, got};
  }
  static TransferError checksum() { return {Kind::Checksum, 0, 0}; }

  // The display text, also sent to the peer as a rejection or cancel reason.
  std::string message() const;
  bool operator==(const TransferError&) const = default;
};

// The offered name reduced to one safe file name: the part after the last '/' or
// '\', without control characters (U+0000..U+001F, U+007F..U+009F), the controls of
// bidirectional text (U+202A..U+202E, U+2066..U+2069) and any of "*:<>?|, trimmed of
// Unicode white space, without trailing dots, and "_" put before a Windows device
// name (is_windows_device_name). An empty result, or a name that is not valid UTF-8,
// is UnsafeName.
std::expected<std::string, TransferError> sanitize_file_name(std::string_view offered);

// The bookkeeping of one incoming file of an announced size.
class FileReceiver {
 public:
  explicit FileReceiver(std::uint64_t size) : size_(size) {}

  // Accepts the next chunk: OutOfOrder unless `offset` is the count received so
  // far, Overflow when it would pass the announced size. A failure changes nothing.
  std::expected<void, TransferError> write(std::uint64_t offset, std::span<const std::uint8_t> data);
  // SizeMismatch unless every announced byte came, Checksum unless the received
  // bytes hash to `expected`.
  std::expected<void, TransferError> finish(const Sha256Digest& expected) const;

  std::uint64_t size() const { return size_; }
  std::uint64_t received() const { return received_; }

 private:
  std::uint64_t size_ = 0;
  std::uint64_t received_ = 0;
  Sha256 hash_;
};

// Whether free_destination_path counts `path` as taken: its status can be read,
// following links.
bool destination_taken(const std::filesystem::path& path);

// The longest file name, in bytes, that every file system we write to accepts.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

// The n-th name free_destination_path tries: `folder`/`name` for n = 0, else
// "stem (n).ext" (split at the last dot unless it is the first character). A name
// that would pass MAX_FILE_NAME_BYTES has its stem shortened, never inside a
// character, the extension kept.
std::filesystem::path numbered_destination(const std::filesystem::path& folder, std::string_view name, std::uint64_t n);

// `folder`/`name` when nothing is there, else the first free "stem (n).ext" for
// n = 1, 2, ... A path counts as taken when its status can be read, following links.
// Only looks; creates nothing. `name` is UTF-8.
std::filesystem::path free_destination_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace corvane
