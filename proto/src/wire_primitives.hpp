// Body primitives of the wire format: LEB128 varints with a longest form per type,
// zigzag for signed integers and raw bytes. Internal to corvane_proto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corvane/proto/codec.hpp"

namespace corvane::wire {

// The longest form a varint of one type may take, and the largest value allowed in
// its last byte (the bits that still fit in the type; no continuation bit).
struct VarintForm {
  unsigned max_bytes;
  std::uint8_t last_max;
};
inline constexpr VarintForm U16_FORM{3, 0x03};
inline constexpr VarintForm U32_FORM{5, 0x0F};
inline constexpr VarintForm U64_FORM{10, 0x01};

constexpr std::uint32_t zigzag(std::int32_t n) {
  return (static_cast<std::uint32_t>(n) << 1) ^ static_cast<std::uint32_t>(n >> 31);
}
constexpr std::int32_t unzigzag(std::uint32_t z) { return static_cast<std::int32_t>((z >> 1) ^ (0u - (z & 1u))); }

constexpr std::size_t varint_size(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Counts the bytes an encoding would write.
class SizeSink {
 public:
  void byte(std::uint8_t) { ++size_; }
  void bytes(const std::uint8_t*, std::size_t n) { size_ += n; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// Appends to a buffer whose capacity was reserved beforehand.
class BufferSink {
 public:
  explicit BufferSink(std::vector<std::uint8_t>& out) : out_(out) {}
  void byte(std::uint8_t b) { out_.push_back(b); }
  void bytes(const std::uint8_t* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }

 private:
  std::vector<std::uint8_t>& out_;
};

// Shortest form, low group first.
template <class Sink>
void put_varint(Sink& s, std::uint64_t v) {
  while (v >= 0x80) {
    s.byte(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  s.byte(static_cast<std::uint8_t>(v));
}

// Reads primitives from one frame body and never beyond it. Every read returns false
// on failure and leaves the reason in error().
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> body) : p_(body.data()), end_(body.data() + body.size()) {}

  CodecError error() const { return error_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  bool fail(CodecError e) {
    error_ = e;
    return false;
  }

  bool u8(std::uint8_t& out) {
    if (p_ == end_) return fail(CodecError::UnexpectedEnd);
    out = *p_++;
    return true;
  }

  // Accepts overlong forms as long as they fit in form.max_bytes.
  bool varint(std::uint64_t& out, VarintForm form) {
    std::uint64_t v = 0;
    for (unsigned i = 0;; ++i) {
      if (p_ == end_) return fail(CodecError::UnexpectedEnd);
      const std::uint8_t b = *p_++;
      if (i + 1 == form.max_bytes) {
        if (b > form.last_max) return fail(CodecError::VarintOverflow);
        out = v | (static_cast<std::uint64_t>(b) << (7 * i));
        return true;
      }
      v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) {
        out = v;
        return true;
      }
    }
  }

  // Hands out the next n bytes without copying them.
  bool take(std::uint64_t n, const std::uint8_t*& out) {
    if (n > remaining()) return fail(CodecError::UnexpectedEnd);
    out = p_;
    p_ += n;
    return true;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  CodecError error_ = CodecError::UnexpectedEnd;
};

}  // namespace corvane::wire
