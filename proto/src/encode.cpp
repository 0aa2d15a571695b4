// encode_frame and encode_frame_into: one contiguous buffer, the 4-byte big-endian body length in front.
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "corvane/proto/codec.hpp"
#include "corvane/proto/utf8.hpp"
#include "wire_layout.hpp"
#include "wire_primitives.hpp"

namespace corvane {
namespace {

using namespace wire;

// Walks a message and writes it to a sink. The same walk runs once over a SizeSink and once over a
// BufferSink, so the counted length matches the bytes written as long as both passes see the same
// message.
template <class Sink>
class Encoder {
 public:
  explicit Encoder(Sink& s) : s_(s) {}

  void put(std::uint16_t v) { put_varint(s_, v); }
  void put(std::uint32_t v) { put_varint(s_, v); }
  void put(std::uint64_t v) { put_varint(s_, v); }
  // Zigzag keeps small negative numbers short: -5 becomes 9 and takes one byte, where its plain
  // 32-bit pattern would take five.
  void put(std::int32_t v) { put_varint(s_, zigzag(v)); }
  void put(bool v) { s_.byte(v ? 1 : 0); }
  void put(PointerButton b) { put_varint(s_, static_cast<std::uint32_t>(b)); }

  // Texts go out as UTF-8 whatever the caller handed in: a peer refuses a frame with
  // invalid UTF-8 and drops the connection, so invalid sequences become U+FFFD here.
  void put(const std::string& text) {
    if (utf8::is_valid(text)) {
      put_varint(s_, text.size());
      s_.bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    } else {
      const std::string fixed = utf8::to_lossy(text);
      put_varint(s_, fixed.size());
      s_.bytes(reinterpret_cast<const std::uint8_t*>(fixed.data()), fixed.size());
    }
  }

  void put(const std::vector<std::uint8_t>& bytes) {
    put_varint(s_, bytes.size());
    s_.bytes(bytes.data(), bytes.size());
  }

  template <std::size_t N>
  void put(const std::array<std::uint8_t, N>& a) {
    // No count goes out, because N is part of the type and the decoder takes exactly N bytes.
    s_.bytes(a.data(), N);
  }

  template <class T>
  void put(const std::optional<T>& v) {
    if (!v) {
      s_.byte(0);
      return;
    }
    s_.byte(1);
    put(*v);
  }

  template <class T>
  void put(const std::vector<T>& list) {
    put_varint(s_, list.size());
    for (const T& e : list) put(e);
  }

  // Enumerations: the variant index as a u32 varint, then the alternative's fields.
  template <class... Ts>
  void put(const std::variant<Ts...>& v) {
    // The position of an alternative in the variant is its number on the wire, so reordering
    // alternatives changes the format.
    put_varint(s_, static_cast<std::uint32_t>(v.index()));
    std::visit([&](const auto& alt) { put(alt); }, v);
  }

  template <class T>
  requires requires { Layout<T>::fields; }
  void put(const T& record) {
    // The comma fold runs left to right, which keeps the wire order of Layout. An empty list
    // writes nothing.
    std::apply([&](auto... member) { (put(record.*member), ...); }, Layout<T>::fields);
  }

 private:
  Sink& s_;
};

}  // namespace

// Replaces the contents of out but can reuse its capacity from an earlier call. When the body is
// too large, out is left empty.
std::expected<void, FrameError> encode_frame_into(const Message& m, std::vector<std::uint8_t>& out) {
  out.clear();
  SizeSink counter;
  Encoder<SizeSink>(counter).put(m);
  const std::size_t body = counter.size();
  // Checked before the narrowing to 32 bits below, so the header cannot hold a truncated length.
  if (body > MAX_FRAME_LEN) return std::unexpected(FrameError::too_large(body));

  // Room for header and body at once, so no append below reallocates.
  out.reserve(4 + body);
  const auto len = static_cast<std::uint32_t>(body);
  out.push_back(static_cast<std::uint8_t>(len >> 24));
  out.push_back(static_cast<std::uint8_t>(len >> 16));
  out.push_back(static_cast<std::uint8_t>(len >> 8));
  out.push_back(static_cast<std::uint8_t>(len));
  BufferSink sink(out);
  Encoder<BufferSink>(sink).put(m);
  return {};
}

std::expected<std::vector<std::uint8_t>, FrameError> encode_frame(const Message& m) {
  std::vector<std::uint8_t> frame;
  if (auto done = encode_frame_into(m, frame); !done) return std::unexpected(done.error());
  return frame;
}

}  // namespace corvane
