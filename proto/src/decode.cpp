// decode_frame: reads one frame from the front of a byte sequence, in place.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/proto/codec.hpp"
#include "corvane/proto/utf8.hpp"
#include "wire_layout.hpp"
#include "wire_primitives.hpp"

namespace corvane {
namespace {

using namespace wire;

// Reservation caps for counts read off the wire: a hostile count must not reserve
// memory before the bytes that back it have arrived.
constexpr std::size_t MAX_BYTES_RESERVE = 1048576;
constexpr std::size_t MAX_MONITORS_RESERVE = 21845;

class Decoder {
 public:
  explicit Decoder(Reader& r) : r_(r) {}

  bool get(std::uint16_t& v) {
    std::uint64_t x;
    if (!r_.varint(x, U16_FORM)) return false;
    v = static_cast<std::uint16_t>(x);
    return true;
  }
  bool get(std::uint32_t& v) {
    std::uint64_t x;
    if (!r_.varint(x, U32_FORM)) return false;
    v = static_cast<std::uint32_t>(x);
    return true;
  }
  bool get(std::uint64_t& v) { return r_.varint(v, U64_FORM); }
  bool get(std::int32_t& v) {
    std::uint32_t z;
    if (!get(z)) return false;
    v = unzigzag(z);
    return true;
  }
  bool get(bool& v) {
    std::uint8_t b;
    if (!r_.u8(b)) return false;
    if (b > 1) return r_.fail(CodecError::InvalidBool);
    v = b == 1;
    return true;
  }
  bool get(PointerButton& b) {
    std::uint32_t i;
    if (!get(i)) return false;
    if (i > static_cast<std::uint32_t>(PointerButton::X2)) return r_.fail(CodecError::DecodeFailed);
    b = static_cast<PointerButton>(i);
    return true;
  }

  // Length and UTF-8 are checked on the body bytes before anything is copied.
  bool get(std::string& text) {
    std::uint64_t n;
    const std::uint8_t* p;
    if (!get(n) || !r_.take(n, p)) return false;
    const std::string_view view(reinterpret_cast<const char*>(p), n);
    if (!utf8::is_valid(view)) return r_.fail(CodecError::InvalidUtf8);
    text.assign(view);
    return true;
  }

  bool get(std::vector<std::uint8_t>& bytes) {
    std::uint64_t n;
    if (!get(n)) return false;
    if (n > r_.remaining()) return r_.fail(CodecError::UnexpectedEnd);
    const std::uint8_t* p;
    r_.take(n, p);
    bytes.clear();
    bytes.reserve(std::min<std::size_t>(n, MAX_BYTES_RESERVE));
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }

  template <std::size_t N>
  bool get(std::array<std::uint8_t, N>& a) {
    const std::uint8_t* p;
    if (!r_.take(N, p)) return false;
    std::copy_n(p, N, a.begin());
    return true;
  }

  template <class T>
  bool get(std::optional<T>& v) {
    std::uint8_t marker;
    if (!r_.u8(marker)) return false;
    if (marker == 0) {
      v.reset();
      return true;
    }
    if (marker != 1) return r_.fail(CodecError::InvalidOption);
    return get(v.emplace());
  }

  // Elements are appended one by one; the reservation is capped and skipped entirely
  // when the count exceeds the bytes left, so a running-out count ends with code 4.
  bool get(std::vector<Monitor>& list) {
    std::uint64_t n;
    if (!get(n)) return false;
    list.clear();
    if (n <= r_.remaining()) list.reserve(std::min<std::size_t>(n, MAX_MONITORS_RESERVE));
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!get(list.emplace_back())) return false;
    }
    return true;
  }

  template <class... Ts>
  bool get(std::variant<Ts...>& v) {
    std::uint32_t index;
    if (!get(index)) return false;
    if (index >= sizeof...(Ts)) return r_.fail(CodecError::DecodeFailed);
    return get_alternative(v, index, std::index_sequence_for<Ts...>{});
  }

  template <class T>
  requires requires { Layout<T>::fields; }
  bool get(T& record) {
    return std::apply([&](auto... member) { return (get(record.*member) && ...); }, Layout<T>::fields);
  }

 private:
  template <class V, std::size_t... I>
  bool get_alternative(V& v, std::uint32_t index, std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I && (ok = get(v.template emplace<I>()), true)) || ...);
    return ok;
  }

  Reader& r_;
};

}  // namespace

std::expected<std::optional<DecodedFrame>, FrameError> decode_frame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint32_t len = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                            (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  if (len > MAX_FRAME_LEN) return std::unexpected(FrameError::too_large(len));
  if (bytes.size() - 4 < len) return std::nullopt;

  // An empty body fails on its first read with code 4, like any body that ends early.
  Reader reader(bytes.subspan(4, len));
  DecodedFrame out;
  if (!Decoder(reader).get(out.message)) return std::unexpected(FrameError::codec(reader.error()));
  out.consumed = 4 + std::size_t{len};
  return out;
}

}  // namespace corvane
