// Temporary stand-in for the frame codec (only Heartbeat, MouseMove, FileChunk).
#include "corvane/proto/codec.hpp"

#include <cstring>
#include <string>

namespace corvane {

std::string FrameError::display() const {
  if (kind == Kind::TooLarge) return "frame of " + std::to_string(length) + " bytes exceeds limit";
  return "codec: " + std::to_string(static_cast<int>(code));
}

// The body starts with the variant index as its tag, so the 17, 8 and 3 in decode_frame fit only
// while FileChunk, MouseMove and Heartbeat keep those places in Message. A MouseMove takes 1 + 4 +
// 4 = 9 body bytes and leaves as 13, headed by 0 0 0 9.
std::expected<std::vector<std::uint8_t>, FrameError> encode_frame(const Message& m) {
  std::vector<std::uint8_t> body;
  body.push_back(static_cast<std::uint8_t>(m.index()));
  if (auto* c = std::get_if<msg::FileChunk>(&m)) {
    body.resize(1 + 16);
    std::memcpy(body.data() + 1, &c->id, 8);
    std::memcpy(body.data() + 9, &c->offset, 8);
    body.insert(body.end(), c->data.begin(), c->data.end());
  } else if (auto* mm = std::get_if<msg::MouseMove>(&m)) {
    body.resize(9);
    std::memcpy(body.data() + 1, &mm->x, 4);
    std::memcpy(body.data() + 5, &mm->y, 4);
  }
  // Checked before the length is narrowed to 32 bits. The limit covers the tag and payload but not
  // the four header bytes.
  if (body.size() > MAX_FRAME_LEN) return std::unexpected(FrameError::too_large(body.size()));
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  std::vector<std::uint8_t> out{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An empty optional asks for more bytes, while an error means that no further bytes can help.
std::expected<std::optional<DecodedFrame>, FrameError> decode_frame(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return std::nullopt;
  std::uint64_t n = (std::uint64_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  if (n > MAX_FRAME_LEN) return std::unexpected(FrameError::too_large(n));
  // Without a tag byte, body[0] below would read past the body.
  if (n == 0) return std::unexpected(FrameError::codec(CodecError::UnexpectedEnd));
  if (b.size() < 4 + n) return std::nullopt;
  auto body = b.subspan(4, n);
  DecodedFrame f{msg::Heartbeat{}, 4 + n};
  // The first 17 is the tag, the second the 1 + 8 + 8 bytes ahead of the data, so n = 17 gives an
  // empty chunk.
  if (body[0] == 17 && n >= 17) {
    msg::FileChunk c;
    std::memcpy(&c.id, body.data() + 1, 8);
    std::memcpy(&c.offset, body.data() + 9, 8);
    c.data.assign(body.begin() + 17, body.end());
    f.message = std::move(c);
  } else if (body[0] == 8 && n >= 9) {
    msg::MouseMove mm;
    std::memcpy(&mm.x, body.data() + 1, 4);
    std::memcpy(&mm.y, body.data() + 5, 4);
    f.message = mm;
  } else if (body[0] != 3) {
    return std::unexpected(FrameError::codec(CodecError::DecodeFailed));
  }
  return f;
}

}  // namespace corvane
