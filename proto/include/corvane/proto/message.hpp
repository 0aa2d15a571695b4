// The wire message enumeration. The variant index of Message is the kind index on the wire.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/proto/types.hpp"

namespace corvane {

inline constexpr std::uint16_t PROTOCOL_VERSION = 1;
// 256 KiB, a 32nd of MAX_FRAME_LEN, so a chunk of this size fits a frame with ample room for its
// other fields.
inline constexpr std::size_t FILE_CHUNK_SIZE = 262144;

namespace msg {

// The first alternative of Message, so a default-constructed Message is a Hello with version 1 and
// empty lists. The defaulted comparison, here and in the other kinds, takes in a new field by
// itself; the fuzz test's round trip relies on it.
struct Hello {
  std::uint16_t version = PROTOCOL_VERSION;
  std::string name;
  std::string os;
  std::vector<Monitor> monitors;
  bool operator==(const Hello&) const = default;
};
struct Welcome {
  std::uint16_t version = PROTOCOL_VERSION;
  std::string name;
  bool operator==(const Welcome&) const = default;
};
struct ScreensChanged {
  std::vector<Monitor> monitors;
  bool operator==(const ScreensChanged&) const = default;
};
// Has no fields: the kind index says everything, and two heartbeats are always equal.
struct Heartbeat {
  bool operator==(const Heartbeat&) const = default;
};
struct Bye {
  std::string reason;
  bool operator==(const Bye&) const = default;
};
struct Enter {
  std::int32_t x = 0;
  std::int32_t y = 0;
  Modifiers modifiers;
  std::uint32_t seq = 0;
  bool operator==(const Enter&) const = default;
};
struct Leave {
  std::uint32_t seq = 0;
  bool operator==(const Leave&) const = default;
};
struct Lock {
  bool locked = false;
  bool operator==(const Lock&) const = default;
};
struct MouseMove {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const MouseMove&) const = default;
};
struct MouseDelta {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool operator==(const MouseDelta&) const = default;
};
struct MouseButton {
  PointerButton button = PointerButton::Left;
  bool pressed = false;
  bool operator==(const MouseButton&) const = default;
};
// Same field types as InputInjector::wheel, where 120 units make a notch: a dy of 240 there is two
// notches, 60 is half of one.
struct Wheel {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool operator==(const Wheel&) const = default;
};
// InputInjector::key takes just a code and pressed; repeat and modifiers have no counterpart
// there.
struct Key {
  std::uint16_t code = 0;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
  bool operator==(const Key&) const = default;
};
struct ClipboardUpdate {
  std::uint64_t seq = 0;
  ClipContent content;
  bool operator==(const ClipboardUpdate&) const = default;
};
// An absent `to` differs from an empty string, in comparison too.
struct FileOffer {
  std::uint64_t id = 0;
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::string> to;
  bool operator==(const FileOffer&) const = default;
};
struct FileAccept {
  std::uint64_t id = 0;
  bool operator==(const FileAccept&) const = default;
};
struct FileReject {
  std::uint64_t id = 0;
  std::string reason;
  bool operator==(const FileReject&) const = default;
};
// The struct sets no limit on data, but encode_frame answers TooLarge once the encoded body
// exceeds MAX_FRAME_LEN. The 64-bit offset reaches past 4 GiB.
struct FileChunk {
  std::uint64_t id = 0;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const FileChunk&) const = default;
};
struct FileEnd {
  std::uint64_t id = 0;
  // The braces zero the array; without them a default-built FileEnd would hold indeterminate bytes
  // and comparing it would be meaningless.
  std::array<std::uint8_t, 32> sha256{};
  bool operator==(const FileEnd&) const = default;
};
struct FileCancel {
  std::uint64_t id = 0;
  std::string reason;
  bool operator==(const FileCancel&) const = default;
};

}  // namespace msg

using Message = std::variant<msg::Hello, msg::Welcome, msg::ScreensChanged, msg::Heartbeat, msg::Bye, msg::Enter,
                             msg::Leave, msg::Lock, msg::MouseMove, msg::MouseDelta, msg::MouseButton, msg::Wheel,
                             msg::Key, msg::ClipboardUpdate, msg::FileOffer, msg::FileAccept, msg::FileReject,
                             msg::FileChunk, msg::FileEnd, msg::FileCancel>;

// Follows the variant by itself: now 20, with indices from 0 (Hello) to 19 (FileCancel). Inserting
// or reordering alternatives renumbers the kinds after them on the wire, while one appended at the
// end leaves the existing numbers alone.
inline constexpr std::size_t MESSAGE_KIND_COUNT = std::variant_size_v<Message>;

// The kind's name, for logs and test output ("Hello", "FileChunk", ...).
std::string_view message_kind_name(const Message& m);

// True for the six file-transfer kinds, which travel on a connection's file queue.
bool is_file_message(const Message& m);

// The transfer id of a file-transfer message; 0 for any other kind.
std::uint64_t file_transfer_id(const Message& m);

}  // namespace corvane
