// The frame codec: a 32-bit big-endian body length, then one encoded Message.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/proto/message.hpp"

namespace corvane {

inline constexpr std::size_t MAX_FRAME_LEN = 8388608;  // body bytes, header not counted

// One-byte codes; the decoder produces only 4, 5, 6, 8, 9 and 14.
enum class CodecError : std::uint8_t {
  Unimplemented = 0,
  NotYetImplemented = 1,
  OutputBufferFull = 2,
  SequenceLengthUnknown = 3,
  UnexpectedEnd = 4,
  VarintOverflow = 5,
  InvalidBool = 6,
  InvalidChar = 7,
  InvalidUtf8 = 8,
  InvalidOption = 9,
  EnumTooLarge = 10,
  BadEncoding = 11,
  BadChecksum = 12,
  EncodeFailed = 13,
  DecodeFailed = 14,
  FormatFailed = 15,
};

std::string_view codec_error_text(CodecError e);

struct FrameError {
  enum class Kind { TooLarge, Codec };
  Kind kind = Kind::Codec;
  std::uint64_t length = 0;                     // TooLarge: the body length
  CodecError code = CodecError::UnexpectedEnd;  // Codec: the code
  static FrameError too_large(std::uint64_t len) { return {Kind::TooLarge, len, CodecError::UnexpectedEnd}; }
  static FrameError codec(CodecError c) { return {Kind::Codec, 0, c}; }
  // "frame of {} bytes exceeds limit" or "codec: {}".
  std::string display() const;
  bool operator==(const FrameError&) const = default;
};

// The bytes of one complete frame, or TooLarge with the body length.
std::expected<std::vector<std::uint8_t>, FrameError> encode_frame(const Message& m);

// The same bytes written into `out`, replacing its contents and reusing its
// capacity. `out` is left empty on TooLarge.
std::expected<void, FrameError> encode_frame_into(const Message& m, std::vector<std::uint8_t>& out);

struct DecodedFrame {
  Message message;
  std::size_t consumed = 0;  // 4 + body length
};

// nullopt: incomplete, more bytes are needed.
std::expected<std::optional<DecodedFrame>, FrameError> decode_frame(std::span<const std::uint8_t> bytes);

}  // namespace corvane
